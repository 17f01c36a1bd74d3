/*
 * Holds what the window's toolbar shows and the actions it triggers, on behalf of one owning pane
 * at a time. A pane takes ownership with claim(), and from then on update() and release() work
 * only with the same token. The labels, symbols and choices are computed from the current snapshot
 * at each call, and snapshotChanged tells when to read them again.
 */
#include "NoteDetail/SessionDetailToolbarModel.h"

#include "OrvaneClient/Presentation/StatusPresentation.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orvane {

void SessionDetailToolbarModel::setSnapshot(const Snapshot& snapshot)
{
    // An equal snapshot sends no signal, so panes may publish freely without making the toolbar
    // redraw.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

// Takes over whoever owns the toolbar. If pane A claims, then B, a late release by A fails the
// token check and B's state stays.
void SessionDetailToolbarModel::claim(const QUuid& token, const Snapshot& snapshot, Actions actions)
{
    m_ownerToken = token;
    setSnapshot(snapshot);
    m_actions = std::move(actions);
}

void SessionDetailToolbarModel::update(const QUuid& token, const Snapshot& snapshot, Actions actions)
{
    if (m_ownerToken != token)
        return;
    setSnapshot(snapshot);
    m_actions = std::move(actions);
}

void SessionDetailToolbarModel::release(const QUuid& token)
{
    if (m_ownerToken != token)
        return;
    m_ownerToken.reset();
    // The default snapshot and empty actions leave nothing of the former owner, whose actions
    // would otherwise stay held here.
    setSnapshot(Snapshot{});
    m_actions = Actions{};
}

bool SessionDetailToolbarModel::showsTranscriptToggle() const
{
    switch (m_snapshot.kind) {
    case Kind::hidden:
        return false;
    case Kind::compose:
        // While composing, the toggle depends on there being a transcript; for a note it shows
        // regardless of that flag.
        return m_snapshot.transcriptIsAvailable;
    case Kind::note:
        return true;
    }
    return false;
}

QString SessionDetailToolbarModel::transcriptSymbol() const
{
    return m_snapshot.transcriptIsActive ? u"text.bubble.fill"_s : u"text.bubble"_s;
}

QString SessionDetailToolbarModel::transcriptHelp() const
{
    return m_snapshot.transcriptIsActive ? tr("Skjul transkript") : tr("Vis transkript");
}

QString SessionDetailToolbarModel::sourcesSymbol() const
{
    return m_snapshot.sourcesIsActive ? u"tray.full.fill"_s : u"tray.full"_s;
}

QString SessionDetailToolbarModel::sourcesHelp() const
{
    return m_snapshot.sourcesIsActive ? tr("Skjul kilder") : tr("Vis kilder");
}

QString SessionDetailToolbarModel::statusLabel() const
{
    if (!m_snapshot.noteStatus)
        return tr("Status");
    return StatusPresentation::noteStatusMenuLabel(*m_snapshot.noteStatus);
}

QString SessionDetailToolbarModel::statusSymbol() const
{
    if (!m_snapshot.noteStatus)
        return u"circle.dashed"_s;
    return StatusPresentation::noteStatusMenuSymbol(*m_snapshot.noteStatus);
}

bool SessionDetailToolbarModel::statusMenuEnabled() const
{
    // False without a status, and while the status is not yet settled.
    return m_snapshot.noteStatus && m_snapshot.noteStatus->isSettled();
}

QVariantList SessionDetailToolbarModel::statusChoices() const
{
    QVariantList choices;
    for (const NoteStatus& status : StatusPresentation::userSelectableNoteStatuses()) {
        // With no status in the snapshot no choice equals it, so none gets the checkmark. The
        // current choice shows the checkmark in place of its own symbol.
        const bool current = m_snapshot.noteStatus == status;
        choices.append(QVariantMap{
            {u"raw"_s, status.rawValue()},
            {u"label"_s, StatusPresentation::noteStatusMenuLabel(status)},
            {u"symbol"_s, current ? u"checkmark"_s : StatusPresentation::noteStatusMenuSymbol(status)},
        });
    }
    return choices;
}

QString SessionDetailToolbarModel::copyLabel() const
{
    // The snapshot carries the flag, so the label turns back only when the owner publishes again.
    return m_snapshot.noteWasCopied ? tr("Kopiert!") : tr("Kopier");
}

QString SessionDetailToolbarModel::copySymbol() const
{
    return m_snapshot.noteWasCopied ? u"checkmark"_s : u"doc.on.doc"_s;
}

void SessionDetailToolbarModel::setStatus(const QString& raw)
{
    // Takes the "raw" value of an entry in statusChoices() and turns it back into a status for the
    // owner's action. The snapshot is not changed here; the new status shows once the owner
    // publishes it.
    actions().setStatus(NoteStatus::fromRawValue(raw));
}

} // namespace orvane
