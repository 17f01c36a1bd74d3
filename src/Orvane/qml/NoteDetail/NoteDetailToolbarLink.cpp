/*
 * Mirrors a note pane's state onto the window's toolbar and routes the toolbar's actions back to
 * the pane. publish() sends a snapshot with a set of actions and remembers a key of the state it
 * sent; follow() compares that key with the present one and publishes again only on a difference.
 * m_token identifies this pane to the toolbar, which ignores an update or a release from a pane
 * that no longer owns it. A claim must therefore come first.
 */
#include "NoteDetail/NoteDetailToolbarLink.h"

#include "NoteDetail/NoteDetailPane.h"

using namespace Qt::StringLiterals;

namespace orvane {

SessionDetailToolbarModel::Snapshot NoteDetailToolbarLink::snapshot() const
{
    const NoteDetailReferences& references = *m_pane.references();
    const std::optional<NoteContent>& note = m_pane.note();
    SessionDetailToolbarModel::Snapshot snapshot;
    snapshot.kind = SessionDetailToolbarModel::Kind::note;
    snapshot.transcriptIsActive = references.shows(NoteDetailReferences::ReferenceSection::Transcript);
    snapshot.transcriptIsAvailable = true;
    snapshot.sourcesIsActive = references.shows(NoteDetailReferences::ReferenceSection::Sources);
    snapshot.selectedNoteID = m_pane.selectedNoteID();
    // Without a note the status keeps its default, and noteIsReady below is false.
    if (note)
        snapshot.noteStatus = note->status;
    snapshot.noteIsReady = note && note->hasMarkdown();
    snapshot.noteCount = int(m_pane.recording().notes.size());
    snapshot.noteWasCopied = m_pane.actions()->noteCopied();
    snapshot.isExportingPDF = m_pane.actions()->exportingPDF();
    return snapshot;
}

void NoteDetailToolbarLink::publish(bool claim)
{
    using ReferenceSection = NoteDetailReferences::ReferenceSection;
    // Recorded even when there is no toolbar, so follow() stays quiet until the state changes. A
    // toolbar set later shows nothing of this pane until publish(true) claims it, since an update
    // without ownership is dropped.
    m_publishedKey = key();
    if (!m_toolbar)
        return;
    QPointer<NoteDetailPane> self(&m_pane);
    // Wraps an action so that it checks the pane when it is triggered, not when it is published:
    // the toolbar may still hold the action after the pane is gone.
    const auto on = [self](auto action) {
        return [self, action] {
            if (self)
                action(*self);
        };
    };
    SessionDetailToolbarModel::Actions actions;
    actions.toggleTranscript = on([](NoteDetailPane& p) { p.references()->toggleReferenceSection(ReferenceSection::Transcript); });
    actions.toggleSources = on([](NoteDetailPane& p) { p.references()->toggleReferenceSection(ReferenceSection::Sources); });
    // Written out because it takes an argument, which the wrapper above does not pass on.
    actions.setStatus = [self](const NoteStatus& status) {
        if (self)
            self->actions()->setNoteStatus(status);
    };
    actions.addNote = on([](NoteDetailPane& p) { p.showAddNote(); });
    actions.copyNote = on([](NoteDetailPane& p) { p.actions()->copyNote(); });
    actions.exportPDF = on([](NoteDetailPane& p) { p.actions()->startPDFExport(); });
    actions.exportMarkdown = on([](NoteDetailPane& p) { p.actions()->startMarkdownExport(); });
    actions.deleteNote = on([](NoteDetailPane& p) { p.actions()->requestDeleteNote(); });
    actions.deleteSession = on([](NoteDetailPane& p) { p.actions()->requestDeleteDocument(); });
    if (claim) {
        m_toolbar->claim(m_token, snapshot(), std::move(actions));
    } else {
        m_toolbar->update(m_token, snapshot(), std::move(actions));
    }
}

void NoteDetailToolbarLink::follow()
{
    // Before the first publication there is no key to compare with, so nothing is sent.
    if (m_publishedKey && *m_publishedKey != key())
        publish(false);
}

// Leaves m_publishedKey set: a later follow() may still send an update, which the toolbar drops
// until this pane claims it again.
void NoteDetailToolbarLink::release()
{
    if (m_toolbar)
        m_toolbar->release(m_token);
}

// Joins the parts with colons. With no note selected or loaded, a closed inspector on the
// transcript section, and nothing copied, exporting or listed, it reads
// "-:-:closed:transcript:not-copied:not-exporting:0". State added to the snapshot needs a part
// here too, or follow() will not notice its changes.
QString NoteDetailToolbarLink::key() const
{
    const NoteDetailReferences& references = *m_pane.references();
    const std::optional<NoteContent>& note = m_pane.note();
    return QStringList{m_pane.selectedNoteID().value_or(u"-"_s),
                       note ? note->status.rawValue() : u"-"_s,
                       references.showsReferenceInspector() ? u"inspector"_s : u"closed"_s,
                       references.referenceSection() == NoteDetailReferences::ReferenceSection::Sources ? u"sources"_s
                                                                                                         : u"transcript"_s,
                       m_pane.actions()->noteCopied() ? u"copied"_s : u"not-copied"_s,
                       m_pane.actions()->exportingPDF() ? u"exporting"_s : u"not-exporting"_s,
                       QString::number(m_pane.recording().notes.size())}
        .join(u':');
}

} // namespace orvane
