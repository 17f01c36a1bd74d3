#pragma once

#include "NoteDetail/AudioPlayerBar.h"
#include "NoteDetail/CitedNoteDocument.h"
#include "NoteDetail/ExportFileChooser.h"
#include "NoteDetail/NoteContentState.h"
#include "NoteDetail/RecordingDetailsForm.h"

#include "NoteDetail/SessionDetailToolbarModel.h"
#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"
#include "OrvaneAppCore/Stores/TitleRestTimer.h"
#include "OrvaneClient/Notes/SourcesPresentation.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/KeyedTask.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AppViewModel;
class Clock;
class NotesStore;

// The state of the pane that shows one session and its notes: what it loaded,
// which note is selected, the reference inspector, the player, the finalize
// row and the actions. The view binds to its properties; the window's toolbar
// and the transcript and sources views reach the same state from C++. Every
// task runs on the main thread, holds the pane weakly and applies a fetched
// note only while that note is still the selected one.
class NoteDetailPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a session")
    Q_PROPERTY(QString sessionID READ sessionID NOTIFY changed)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY changed)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder CONSTANT)
    Q_PROPERTY(bool titleChanged READ titleChanged NOTIFY changed)
    Q_PROPERTY(TitleStatus titleStatus READ titleStatus NOTIFY changed)
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateTextValue NOTIFY changed)
    Q_PROPERTY(bool hasStatusBadge READ hasStatusBadge NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(int badgeKind READ badgeKind NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QString originLabel READ originLabel NOTIFY changed)
    Q_PROPERTY(QString originSymbol READ originSymbol NOTIFY changed)
    Q_PROPERTY(bool showsNavigation READ showsNavigation NOTIFY changed)
    Q_PROPERTY(QString navigationText READ navigationText NOTIFY changed)
    Q_PROPERTY(QStringList noteTitles READ noteTitles NOTIFY changed)
    Q_PROPERTY(int selectedNoteIndex READ selectedNoteIndexValue NOTIFY changed)
    Q_PROPERTY(QString selectedNoteTitle READ selectedNoteTitle NOTIFY changed)
    Q_PROPERTY(bool canSelectPrevious READ canSelectPrevious NOTIFY changed)
    Q_PROPERTY(bool canSelectNext READ canSelectNext NOTIFY changed)
    Q_PROPERTY(BodyKind bodyKind READ bodyKind NOTIFY changed)
    Q_PROPERTY(QString bodyTitle READ bodyTitle NOTIFY changed)
    Q_PROPERTY(QString bodyMessage READ bodyMessage NOTIFY changed)
    Q_PROPERTY(QString bodyAction READ bodyAction NOTIFY changed)
    Q_PROPERTY(QString bodyIcon READ bodyIcon NOTIFY changed)
    Q_PROPERTY(int bodyTint READ bodyTint NOTIFY changed)
    Q_PROPERTY(QString noteIdentity READ noteIdentity NOTIFY changed)
    Q_PROPERTY(orvane::CitedNoteDocument* document READ document CONSTANT)
    Q_PROPERTY(bool showsFinalizeRow READ showsFinalizeRow NOTIFY changed)
    Q_PROPERTY(bool finalizingInput READ finalizingInput NOTIFY changed)
    Q_PROPERTY(QString finalizationError READ finalizationErrorText NOTIFY changed)
    Q_PROPERTY(QString exportError READ exportErrorText NOTIFY changed)
    Q_PROPERTY(QString discardError READ discardErrorText NOTIFY changed)
    Q_PROPERTY(orvane::AudioPlayerBar* playerBar READ playerBar NOTIFY changed)
    Q_PROPERTY(bool showsReferenceInspector READ showsReferenceInspector NOTIFY changed)
    Q_PROPERTY(ReferenceSection referenceSection READ referenceSection NOTIFY changed)
    Q_PROPERTY(bool transcriptLoadFailed READ transcriptLoadFailed NOTIFY changed)
    Q_PROPERTY(bool sourcesLoadFailed READ sourcesLoadFailed NOTIFY changed)
    Q_PROPERTY(bool sourcesLoaded READ sourcesLoaded NOTIFY changed)
    Q_PROPERTY(bool noteCopied READ noteCopied NOTIFY changed)
    Q_PROPERTY(bool pendingDeleteNote READ pendingDeleteNote NOTIFY changed)
    Q_PROPERTY(bool pendingDeleteWholeSession READ pendingDeleteWholeSession NOTIFY changed)
    Q_PROPERTY(QString deleteNoteMessage READ deleteNoteMessage NOTIFY changed)
    Q_PROPERTY(QString deleteDocumentMessage READ deleteDocumentMessage NOTIFY changed)
    Q_PROPERTY(bool showAddNoteSheet READ showAddNoteSheet WRITE setShowAddNoteSheet NOTIFY changed)
    Q_PROPERTY(bool exportingPDF READ exportingPDF NOTIFY changed)
    Q_PROPERTY(orvane::ExportFileChooser* exportFileChooser READ exportFileChooser CONSTANT)
    Q_PROPERTY(orvane::RecordingDetailsForm* recordingDetails READ recordingDetails CONSTANT)
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)
    Q_MOC_INCLUDE("OrvaneAppCore/Application/AppViewModel.h")

public:
    enum class ReferenceSection { Transcript, Sources };
    Q_ENUM(ReferenceSection)
    // What the note area shows: the document, or the note's state. QML
    // reaches enumerators only when they start with a capital.
    enum class BodyKind {
        Document,
        Loading,
        LoadFailed,
        Generating,
        Queued,
        QueuedRetry,
        NoteFailed,
        FailedSource,
        SessionState,
        RecordingNow,
        StateMissing,
        // No note selected: the session has none yet.
        NoNote
    };
    Q_ENUM(BodyKind)
    enum class TitleStatus { Idle, Saving, Saved, SaveFailed };
    Q_ENUM(TitleStatus)

    // What the pane uses of the application. servicesOf() fills it from the
    // application model; tests point it at the peers.
    struct Services {
        NotesStore* notesStore = nullptr;
        // The note's current content; throws.
        std::function<QCoro::Task<NoteContent>(QString)> fetchNote;
        // The organisation cache's copy; none without a cache or a copy.
        std::function<std::optional<NoteContent>(QString)> cachedNote;
        // The session of the session coordinator's recording phase.
        std::function<std::optional<QString>()> recordingPhaseSessionID;
        std::function<RecordingStatus()> recordingPhase;
        // The session of this application's own live or paused recording.
        std::function<std::optional<QString>()> ownRecordingSessionID;
        std::function<QCoro::Task<void>()> stopOwnRecording;
        // Stops this application's recording and deletes its session.
        std::function<QCoro::Task<RecordingActionOutcome>()> discardRecording;
        std::function<void()> increaseSessionsRevision;
        // Measures the live refresh and the copied mark.
        Clock* continuousClock = nullptr;
        QNetworkAccessManager* network = nullptr;
        // Where an export goes, none when the user cancels; without it the
        // pane asks through its exportFileChooser.
        std::function<QCoro::Task<std::optional<QUrl>>(QString fileName, QString message)> chooseSaveFile;
    };

    static Services servicesOf(AppViewModel& model);

    NoteDetailPane(Services services, SessionListItem recording, QObject* parent = nullptr);
    ~NoteDetailPane() override;

    // For the application: a pane over the model that follows its sessions
    // revision and recording phase.
    static NoteDetailPane* forModel(AppViewModel& model, SessionListItem recording, QObject* parent = nullptr);

    // The host. A session with another id loads afresh; a new presentation of
    // the same session may reload its inputs.
    const SessionListItem& recording() const { return m_recording; }
    void setRecording(SessionListItem recording);
    // The pane came on screen (loads the session, starts the live refresh)
    // or left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The toolbar of the hosting window; the pane claims it when it comes on
    // screen or shows another session, and releases it when it leaves.
    void setToolbar(SessionDetailToolbarModel* toolbar) { m_toolbar = toolbar; }
    const QUuid& toolbarToken() const { return m_toolbarToken; }
    SessionDetailToolbarModel::Snapshot toolbarSnapshot() const;
    void publishToolbar(bool claim);
    void releaseToolbar();

    // State, for the view and for the toolbar, transcript and sources views.
    const std::optional<QString>& selectedNoteID() const { return m_selectedNoteID; }
    const std::optional<NoteContent>& note() const { return m_note; }
    bool noteLoadFailed() const { return m_noteLoadFailed; }
    const QList<SessionInput>& inputs() const { return m_inputs; }
    bool inputsResolved() const { return m_inputsResolved; }
    const std::optional<QList<TranscriptSegment>>& segments() const { return m_segments; }
    const std::optional<SourcesPresentation::SessionSources>& sources() const { return m_sources; }
    bool sourcesLoadFailed() const { return m_sourcesLoadFailed; }
    bool sourcesLoaded() const { return m_sources.has_value(); }
    bool transcriptLoadFailed() const { return m_transcriptLoadFailed; }
    AudioPlayerModel* playerModel() const { return m_playerModel.get(); }
    AudioPlayerBar* playerBar() const { return m_playerBar; }
    bool showsReferenceInspector() const { return m_showsReferenceInspector; }
    ReferenceSection referenceSection() const { return m_referenceSection; }
    const std::optional<QString>& citationJumpTargetID() const { return m_citationJumpTargetID; }
    // The session whose transcript is being loaded.
    const std::optional<QString>& transcriptLoadingSessionID() const { return m_transcriptLoadingSessionID; }
    // A load that ended clears the mark only while it is still its own: a
    // newer load of another session keeps it.
    void clearTranscriptLoading(const QString& sessionID);
    bool noteCopied() const { return m_noteCopied; }
    bool finalizingInput() const { return m_finalizingInput; }
    const std::optional<QString>& finalizationError() const { return m_finalizationError; }
    QString finalizationErrorText() const { return m_finalizationError.value_or(QString()); }
    QString exportErrorText() const { return m_exportError.value_or(QString()); }
    // Why discarding this session's recording did not happen; the pane
    // stays and says so.
    QString discardErrorText() const { return m_discardError.value_or(QString()); }
    bool pendingDeleteNote() const { return m_pendingDeleteNote; }
    bool pendingDeleteWholeSession() const { return m_pendingDeleteWholeSession; }
    // The confirmations' messages: the other notes that stay, the notes that go.
    QString deleteNoteMessage() const;
    QString deleteDocumentMessage() const;
    bool showAddNoteSheet() const { return m_showAddNoteSheet; }
    void setShowAddNoteSheet(bool shown) { setFlag(m_showAddNoteSheet, shown); }
    CitedNoteDocument* document() const { return m_document; }
    // The input fields filled in while this application records the session.
    RecordingDetailsForm* recordingDetails() const { return m_recordingDetails; }
    // The application the pane was made for; none for a pane over bare services.
    AppViewModel* app() const;

    // Header values.
    QString sessionID() const { return m_recording.id; }
    QString titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& title);
    static QString titlePlaceholder();
    bool titleChanged() const;
    TitleStatus titleStatus() const { return m_titleStatus; }
    QString titleError() const { return m_titleError; }
    std::optional<StatusBadge> statusBadge() const;
    bool hasStatusBadge() const { return statusBadge().has_value(); }
    QString badgeSymbol() const;
    int badgeKind() const;
    QString badgeLabel() const;
    QString originLabel() const;
    QString originSymbol() const;
    RecordingPresentation recordingPresentation() const;
    std::optional<QString> dateText() const;
    QString dateTextValue() const { return dateText().value_or(QString()); }
    // "d. MMMM yyyy 'kl.' HH:mm" in Norwegian, of an internet date-time.
    static std::optional<QString> sessionDetailDateText(const std::optional<QString>& createdAt);
    std::optional<SessionNoteItem> selectedNoteItem() const;
    std::optional<qsizetype> selectedNoteIndex() const;
    QString suggestedFilename() const;
    bool showsNavigation() const;
    QString navigationText() const;
    // The title of each of the session's notes, in the session's order.
    QStringList noteTitles() const;
    // -1 when the selected note is not among the session's notes.
    int selectedNoteIndexValue() const;
    QString selectedNoteTitle() const;
    static QString noteItemTitle(const SessionNoteItem& item);
    bool canSelectPrevious() const;
    bool canSelectNext() const;

    // Note body.
    BodyKind bodyKind() const;
    QString bodyTitle() const;
    QString bodyMessage() const;
    QString bodyAction() const;
    QString bodyIcon() const;
    // NoteContentState::Tint as a number.
    int bodyTint() const { return static_cast<int>(contentState().tint); }
    // The loaded note's id: a waiting view starts afresh for another note.
    QString noteIdentity() const { return m_note ? m_note->id : QString(); }
    NoteContentState contentState() const;
    std::optional<SessionInput> failedSourceInput() const;
    // The first input whose transcription failed, whatever the session's
    // state says (the transcript column offers its retry).
    std::optional<SessionInput> failedInput() const;
    // The note the pane would select first in a session's notes.
    static std::optional<QString> initialNoteID(const QList<SessionNoteItem>& notes);
    bool noteIsSettled() const;
    // Change keys: the live refresh restarts on a new note key, the toolbar
    // republishes on a new toolbar key.
    QString noteKey() const;
    QString toolbarKey() const;

    bool showsFinalizeRow() const;

    // Loading and refresh.
    QCoro::Task<void> loadSession();
    QCoro::Task<void> reloadNote();
    void selectionChanged(const std::optional<QString>& noteID);
    QCoro::Task<void> reloadInputs();
    Q_INVOKABLE void sessionsRevisionChanged();
    QCoro::Task<void> refreshSessionContent();
    QCoro::Task<void> loadTranscript();
    QCoro::Task<void> loadSources();
    QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOnDemand();
    void makePlayerModel();

    // Actions of the view and the toolbar.
    Q_INVOKABLE void selectNote(const QString& noteID);
    // The picker's choice; an index outside the list is ignored.
    Q_INVOKABLE void selectNoteAt(int index);
    Q_INVOKABLE void selectPrevious();
    Q_INVOKABLE void selectNext();
    Q_INVOKABLE void retryNote();
    // The note area's button, whichever it is.
    Q_INVOKABLE void triggerBodyAction();
    Q_INVOKABLE void retryGeneration();
    void retryTranscription(const QString& inputID);
    Q_INVOKABLE void submitTitle();
    Q_INVOKABLE void toggleReferenceSection(orvane::NoteDetailPane::ReferenceSection section);
    Q_INVOKABLE void retryReferenceSection();
    void jumpToCitation(const QString& segmentID);
    void setNoteStatus(const NoteStatus& status);
    Q_INVOKABLE void copyNote();
    Q_INVOKABLE void showAddNote() { setShowAddNoteSheet(true); }
    Q_INVOKABLE void finalizeRecording();
    Q_INVOKABLE void requestDeleteNote() { setFlag(m_pendingDeleteNote, true); }
    Q_INVOKABLE void requestDeleteDocument() { setFlag(m_pendingDeleteWholeSession, true); }
    // "Slett" of the two confirmations; "Avbryt" is cancelDeletion.
    Q_INVOKABLE void confirmDeleteNote();
    Q_INVOKABLE void confirmDeleteDocument();
    Q_INVOKABLE void cancelDeletion();

    // Exports of the selected note to a file the user chooses.
    bool exportingPDF() const { return m_exportingPDF; }
    ExportFileChooser* exportFileChooser() const { return m_exportFileChooser; }
    static QString pdfExportFailedText();
    static QString markdownExportFailedText();
    Q_INVOKABLE void startPDFExport();
    Q_INVOKABLE void startMarkdownExport();
    QCoro::Task<void> exportPDF();
    QCoro::Task<void> exportMarkdown();
    // For the transcript and sources views beside the pane: what they fetch
    // and time with, and the end of a citation jump once it has scrolled.
    const Services& services() const { return m_services; }
    void consumeCitationJumpTarget();

    // Awaitable forms of the actions, for tests and callers that wait.
    QCoro::Task<void> finalize();
    QCoro::Task<void> statusChange(QString noteID, NoteStatus status);
    QCoro::Task<void> deleteNote(QString noteID, std::optional<QString> next);
    QCoro::Task<void> deleteDocument();

Q_SIGNALS:
    void changed();
    void renamed();
    void deleted();

private:
    void reset();
    void touch();
    void setFlag(bool& flag, bool value);
    void restartLiveRefresh();
    void followNewerTitle();
    void followNewerNotes();
    std::optional<NoteContent> cached(const std::optional<QString>& noteID) const;
    bool recordsThisSession() const;
    // The session's inputs; an empty list when the fetch fails.
    static QCoro::Task<QList<SessionInput>> fetchInputs(NotesStore& store, QString sessionID);
    // Fetches the inputs into the pane; false when the pane went away.
    static QCoro::Task<bool> resolveInputs(QPointer<NoteDetailPane> self);
    QCoro::Task<void> saveTitle(SessionTitleSaveQueue::Submission submission);
    // Saves a changed title once typing has rested; a newer text restarts it.
    void restartTitleDebounce();
    QCoro::Task<void> clearCopiedFlag();
    // The pane's tasks, each holding it weakly.
    static QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<void> loadSessionOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<void> reloadNoteOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<LiveRefresh::Outcome> startLiveRefresh(QPointer<NoteDetailPane> self, Clock* clock,
                                                              CancellationToken token);
    static QCoro::Task<void> liveRefreshOf(QPointer<NoteDetailPane> self, Clock* clock, CancellationToken token);
    QCoro::Task<void> regenerate(QString noteID);
    QCoro::Task<std::optional<QUrl>> chooseExportFile(QString fileName, QString message);
    QCoro::Task<void> retranscribe(QString inputID);

    Services m_services;
    QPointer<AppViewModel> m_app;
    SessionListItem m_recording;
    bool m_onScreen = false;

    std::optional<QString> m_selectedNoteID;
    std::optional<NoteContent> m_note;
    bool m_noteLoadFailed = false;
    QString m_titleDraft;
    SessionTitleSaveQueue m_titleSaves{QString(), QString()};
    TitleStatus m_titleStatus = TitleStatus::Idle;
    QString m_titleError;
    QList<SessionInput> m_inputs;
    std::optional<QList<TranscriptSegment>> m_segments;
    bool m_inputsResolved = false;
    std::optional<QString> m_transcriptLoadingSessionID;
    bool m_transcriptLoadFailed = false;
    std::unique_ptr<AudioPlayerModel> m_playerModel;
    AudioPlayerBar* m_playerBar = nullptr;
    std::optional<QString> m_playerInputID;
    bool m_noteCopied = false;
    std::optional<SourcesPresentation::SessionSources> m_sources;
    bool m_sourcesLoadFailed = false;
    ReferenceSection m_referenceSection = ReferenceSection::Transcript;
    bool m_showsReferenceInspector = false;
    std::optional<QString> m_exportError;
    bool m_exportingPDF = false;
    ExportFileChooser* m_exportFileChooser;
    std::optional<QString> m_discardError;
    bool m_finalizingInput = false;
    std::optional<QString> m_finalizationError;
    bool m_pendingDeleteNote = false;
    bool m_pendingDeleteWholeSession = false;
    bool m_showAddNoteSheet = false;
    std::optional<QString> m_citationJumpTargetID;
    QPointer<SessionDetailToolbarModel> m_toolbar;
    QUuid m_toolbarToken = QUuid::createUuid();
    std::optional<QString> m_publishedToolbarKey;

    CitedNoteDocument* m_document;
    RecordingDetailsForm* m_recordingDetails;
    KeyedTask<QString> m_sessionLoad;
    KeyedTask<QString> m_liveRefresh;
    std::optional<QString> m_liveRefreshKey;
    TitleRestTimer m_titleDebounce;
};

} // namespace orvane
