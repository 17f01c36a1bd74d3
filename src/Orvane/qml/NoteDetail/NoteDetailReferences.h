#pragma once

#include "OrvaneClient/Notes/SourcesPresentation.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NoteDetailPane;

// The reference column beside a session's note: which of transcript and
// sources it shows, what it loaded of each, and a citation's jump into the
// transcript.
class NoteDetailReferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a note detail pane")
    Q_PROPERTY(bool showsReferenceInspector READ showsReferenceInspector NOTIFY changed)
    Q_PROPERTY(ReferenceSection referenceSection READ referenceSection NOTIFY changed)
    Q_PROPERTY(bool transcriptLoadFailed READ transcriptLoadFailed NOTIFY changed)
    Q_PROPERTY(bool sourcesLoadFailed READ sourcesLoadFailed NOTIFY changed)
    Q_PROPERTY(bool sourcesLoaded READ sourcesLoaded NOTIFY changed)

public:
    enum class ReferenceSection { Transcript, Sources };
    Q_ENUM(ReferenceSection)

    explicit NoteDetailReferences(NoteDetailPane& pane);

    bool showsReferenceInspector() const { return m_showsReferenceInspector; }
    ReferenceSection referenceSection() const { return m_referenceSection; }
    // The open column shows this section.
    bool shows(ReferenceSection section) const { return m_showsReferenceInspector && m_referenceSection == section; }
    const std::optional<QList<TranscriptSegment>>& segments() const { return m_segments; }
    const std::optional<SourcesPresentation::SessionSources>& sources() const { return m_sources; }
    bool transcriptLoadFailed() const { return m_transcriptLoadFailed; }
    bool sourcesLoadFailed() const { return m_sourcesLoadFailed; }
    bool sourcesLoaded() const { return m_sources.has_value(); }
    const std::optional<QString>& citationJumpTargetID() const { return m_citationJumpTargetID; }
    // The session whose transcript is being loaded.
    const std::optional<QString>& transcriptLoadingSessionID() const { return m_transcriptLoadingSessionID; }
    // A load that ended clears the mark only while it is still its own: a
    // newer load of another session keeps it.
    void clearTranscriptLoading(const QString& sessionID);

    Q_INVOKABLE void toggleReferenceSection(orvane::NoteDetailReferences::ReferenceSection section);
    Q_INVOKABLE void retryReferenceSection();
    void jumpToCitation(const QString& segmentID);
    // The end of a citation jump once the transcript has scrolled.
    void consumeCitationJumpTarget();

    QCoro::Task<void> loadTranscript();
    QCoro::Task<void> loadSources();
    QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOnDemand();
    // Loads the open section: only what is missing, or afresh.
    QCoro::Task<void> loadOpenSection(bool onlyMissing);

    // For the pane: a session loaded afresh forgets all; a refresh forgets
    // what the server may have changed; a new transcription its transcript.
    void reset();
    void forgetLoaded();
    void forgetTranscript() { m_segments.reset(); }

Q_SIGNALS:
    void changed();

private:
    NoteDetailPane& m_pane;
    std::optional<QList<TranscriptSegment>> m_segments;
    std::optional<QString> m_transcriptLoadingSessionID;
    bool m_transcriptLoadFailed = false;
    std::optional<SourcesPresentation::SessionSources> m_sources;
    bool m_sourcesLoadFailed = false;
    ReferenceSection m_referenceSection = ReferenceSection::Transcript;
    bool m_showsReferenceInspector = false;
    std::optional<QString> m_citationJumpTargetID;
};

} // namespace orvane
