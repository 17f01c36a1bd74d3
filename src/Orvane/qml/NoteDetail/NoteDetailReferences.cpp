/*
 * Loads and keeps the transcript and the sources of the pane's session, and decides which of them
 * the open column shows. Opening a section, retrying it or asking for the transcript starts a
 * load; the result or a failure flag is stored and the pane's touch() announces it. The loads are
 * coroutines that hold this object weakly, and after an await they check that it still exists
 * before they touch any member.
 */
#include "NoteDetail/NoteDetailReferences.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {

NoteDetailReferences::NoteDetailReferences(NoteDetailPane& pane)
    : QObject(&pane),
      m_pane(pane)
{
    connect(&pane, &NoteDetailPane::changed, this, &NoteDetailReferences::changed);
}

// Leaves the open section, a pending citation jump and the loading mark as they are. A load still
// running clears its own mark when it ends.
void NoteDetailReferences::reset()
{
    m_segments.reset();
    m_sources.reset();
    m_sourcesLoadFailed = false;
    m_transcriptLoadFailed = false;
}

void NoteDetailReferences::forgetLoaded()
{
    m_segments.reset();
    m_sources.reset();
    m_transcriptLoadFailed = false;
}

void NoteDetailReferences::clearTranscriptLoading(const QString& sessionID)
{
    if (m_transcriptLoadingSessionID == sessionID)
        m_transcriptLoadingSessionID.reset();
}

// Choosing the section already on show closes the column. With the transcript open, choosing the
// sources switches to them, and choosing them again closes.
void NoteDetailReferences::toggleReferenceSection(ReferenceSection section)
{
    if (shows(section)) {
        m_showsReferenceInspector = false;
        m_pane.touch();
        return;
    }
    const bool opening = !m_showsReferenceInspector;
    const bool switching = m_referenceSection != section;
    m_referenceSection = section;
    m_showsReferenceInspector = true;
    m_pane.touch();
    if (!opening && !switching)
        return;
    // Content kept from earlier is shown again without a fetch. A section whose load failed with
    // nothing stored is still empty here, so opening it tries again.
    if (section == ReferenceSection::Transcript && !m_segments)
        (void)loadTranscript();
    else if (section == ReferenceSection::Sources && !m_sources)
        (void)loadSources();
}

void NoteDetailReferences::retryReferenceSection()
{
    if (m_referenceSection == ReferenceSection::Transcript)
        (void)loadTranscript();
    else
        (void)loadSources();
}

void NoteDetailReferences::jumpToCitation(const QString& segmentID)
{
    // Set before the section opens, so that the touch() that shows the transcript already finds
    // the target.
    m_citationJumpTargetID = segmentID;
    if (shows(ReferenceSection::Transcript)) {
        m_pane.touch();
        return;
    }
    toggleReferenceSection(ReferenceSection::Transcript);
}

void NoteDetailReferences::consumeCitationJumpTarget()
{
    if (!m_citationJumpTargetID)
        return;
    m_citationJumpTargetID.reset();
    m_pane.touch();
}

QCoro::Task<void> NoteDetailReferences::loadOpenSection(bool onlyMissing)
{
    QPointer<NoteDetailReferences> self(this);
    if (shows(ReferenceSection::Transcript) && !(onlyMissing && m_segments))
        co_await loadTranscript();
    // Asked afresh after the first await, because the column may have switched sections or the
    // object may be gone by then.
    if (self && shows(ReferenceSection::Sources) && !(onlyMissing && m_sources))
        co_await loadSources();
}

QCoro::Task<void> NoteDetailReferences::loadTranscript()
{
    QPointer<NoteDetailReferences> self(this);
    const QString sessionID = m_pane.recording().id;
    // One load at a time for a session: a second call returns at once and leaves the result to the
    // first. A call for another session goes ahead and takes over the mark.
    if (m_transcriptLoadingSessionID == sessionID)
        co_return;
    m_transcriptLoadingSessionID = sessionID;
    m_transcriptLoadFailed = false;
    m_pane.touch();
    NotesStore& store = *m_pane.services().notesStore;
    QList<SessionInput> inputs;
    if (m_pane.inputsResolved()) {
        inputs = m_pane.inputs();
    } else {
        inputs = co_await NoteDetailPane::fetchInputs(store, sessionID);
        if (!self)
            co_return;
    }
    // Without a transcript input there is nothing to fetch: neither the segments nor the failure
    // flag is set, and only the loading mark is cleared below.
    if (const std::optional<SessionInput> input = SessionInput::transcriptInput(inputs)) {
        std::optional<QList<TranscriptSegment>> segments;
        QString failure;
        try {
            segments = co_await store.transcript(input->id);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (!self)
            co_return;
        if (!segments) {
            // Shown as a failure with a retry, never as an empty transcript.
            qCInfo(lcNoteDetail).noquote() << u"transcript of input=%1 failed: %2"_s.arg(input->id, failure);
            // The pane may have moved to another session during the fetch. A late answer, good or
            // bad, is then dropped, so it cannot appear under the wrong session.
            if (m_pane.recording().id == sessionID)
                m_transcriptLoadFailed = true;
        } else if (m_pane.recording().id == sessionID) {
            m_segments = std::move(segments);
        }
    }
    clearTranscriptLoading(sessionID);
    m_pane.touch();
}

QCoro::Task<void> NoteDetailReferences::loadSources()
{
    QPointer<NoteDetailReferences> self(this);
    const QString sessionID = m_pane.recording().id;
    NotesStore& store = *m_pane.services().notesStore;
    m_sourcesLoadFailed = false;
    m_pane.touch();
    // The three requests run at once; each is awaited (and so ended) even
    // when another failed.
    QCoro::Task<SessionDetail> detailRequest = store.sessionDetail(sessionID);
    QCoro::Task<QList<UserTemplate>> templatesRequest = store.allTemplates();
    std::optional<QList<SessionInput>> inputs;
    if (m_pane.inputsResolved())
        inputs = m_pane.inputs();
    std::optional<SessionDetail> detail;
    std::optional<QList<UserTemplate>> templates;
    try {
        if (!inputs)
            inputs = co_await store.sessionInputs(sessionID);
    } catch (const std::exception&) {
        // Told below as the failure with its retry.
    }
    try {
        detail = co_await std::move(detailRequest);
    } catch (const std::exception&) {
        // Told below as the failure with its retry.
    }
    try {
        templates = co_await std::move(templatesRequest);
    } catch (const std::exception&) {
        // Told below as the failure with its retry.
    }
    if (!self)
        co_return;
    // The sources need all three answers, so a single missing one counts as a failure. Sources
    // stored by an earlier load stay in place then.
    if (inputs && detail && templates) {
        QList<std::optional<QString>> templateIDs;
        for (const NoteSummary& note : detail->notes)
            templateIDs.append(note.userTemplateId);
        m_sources = SourcesPresentation::sessionSources(*inputs, detail->fields,
                                                        SourcesPresentation::templatesInUse(templateIDs, *templates));
    } else {
        // Shown as the failure with its retry; nothing is logged.
        m_sourcesLoadFailed = true;
    }
    m_pane.touch();
}

// Answers from the stored segments and loads only when there are none. The result is nullopt when
// there are still none after that, or when this object went away meanwhile.
QCoro::Task<std::optional<QList<TranscriptSegment>>> NoteDetailReferences::transcriptOnDemand()
{
    QPointer<NoteDetailReferences> self(this);
    if (!m_segments)
        co_await loadTranscript();
    if (!self)
        co_return std::nullopt;
    // A copy: QCoro moves from any non-const lvalue a coroutine returns.
    std::optional<QList<TranscriptSegment>> segments = m_segments;
    co_return segments;
}

} // namespace orvane
