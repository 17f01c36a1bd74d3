#pragma once

#include "NoteDetail/NoteDetailActions.h"
#include "NoteDetail/NoteDetailContent.h"
#include "NoteDetail/NoteDetailHeader.h"
#include "NoteDetail/NoteDetailPlayer.h"
#include "NoteDetail/NoteDetailReferences.h"
#include "NoteDetail/RecordingDetailsForm.h"
#include "NoteDetail/SessionDetailToolbarModel.h"

#include "OrvaneAppCore/Stores/LiveRefresh.h"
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
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AppViewModel;
class Clock;
class NotesStore;

// One session and its notes on screen: what it loaded (the session's
// inputs, the selected note) and its sections, which the view binds to:
// the header, the note area, the reference column and the actions. The
// window's toolbar and the transcript and sources views reach the same
// state from C++. Every task runs on the main thread, holds the pane
// weakly and applies a fetched note only while that note is still the
// selected one.
class NoteDetailPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a session")
    Q_PROPERTY(QString sessionID READ sessionID NOTIFY changed)
    Q_PROPERTY(bool showAddNoteSheet READ showAddNoteSheet WRITE setShowAddNoteSheet NOTIFY changed)
    Q_PROPERTY(orvane::NoteDetailHeader* header READ header CONSTANT)
    Q_PROPERTY(orvane::NoteDetailContent* content READ content CONSTANT)
    Q_PROPERTY(orvane::NoteDetailReferences* references READ references CONSTANT)
    Q_PROPERTY(orvane::NoteDetailActions* actions READ actions CONSTANT)
    Q_PROPERTY(orvane::RecordingDetailsForm* recordingDetails READ recordingDetails CONSTANT)
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)
    Q_MOC_INCLUDE("OrvaneAppCore/Application/AppViewModel.h")

public:
    using ReferenceSection = NoteDetailReferences::ReferenceSection;
    using BodyKind = NoteDetailContent::BodyKind;
    using TitleStatus = NoteDetailHeader::TitleStatus;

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
    bool isOnScreen() const { return m_onScreen; }
    // The toolbar of the hosting window; the pane claims it when it comes on
    // screen or shows another session, and releases it when it leaves.
    void setToolbar(SessionDetailToolbarModel* toolbar) { m_toolbar = toolbar; }
    const QUuid& toolbarToken() const { return m_toolbarToken; }
    SessionDetailToolbarModel::Snapshot toolbarSnapshot() const;
    void publishToolbar(bool claim);
    void releaseToolbar();

    NoteDetailHeader* header() const { return m_header; }
    NoteDetailContent* content() const { return m_content; }
    NoteDetailReferences* references() const { return m_references; }
    NoteDetailActions* actions() const { return m_actions; }
    // The input fields filled in while this application records the session.
    RecordingDetailsForm* recordingDetails() const { return m_recordingDetails; }
    // The application the pane was made for; none for a pane over bare services.
    AppViewModel* app() const;
    // What the pane and its sections fetch and time with.
    const Services& services() const { return m_services; }

    // What the sections share: the session, its inputs and the selected note.
    QString sessionID() const { return m_recording.id; }
    const std::optional<QString>& selectedNoteID() const { return m_selectedNoteID; }
    const std::optional<NoteContent>& note() const { return m_note; }
    bool noteLoadFailed() const { return m_noteLoadFailed; }
    const QList<SessionInput>& inputs() const { return m_inputs; }
    bool inputsResolved() const { return m_inputsResolved; }
    std::optional<SessionNoteItem> selectedNoteItem() const;
    std::optional<qsizetype> selectedNoteIndex() const;
    QString suggestedFilename() const;
    bool recordsThisSession() const;
    bool showAddNoteSheet() const { return m_showAddNoteSheet; }
    void setShowAddNoteSheet(bool shown);
    Q_INVOKABLE void showAddNote() { setShowAddNoteSheet(true); }
    // The origin this application gives its own recordings.
    static QString viewingOrigin();
    // The note the pane would select first in a session's notes.
    static std::optional<QString> initialNoteID(const QList<SessionNoteItem>& notes);
    bool noteIsSettled() const;
    // Change keys: the live refresh restarts on a new note key, the toolbar
    // republishes on a new toolbar key.
    QString noteKey() const;
    QString toolbarKey() const;
    // Every change of state goes through here: the view is told, the
    // document and the player follow and a new note key restarts the live
    // refresh.
    void touch();

    // Loading and refresh.
    QCoro::Task<void> loadSession();
    QCoro::Task<void> reloadNote();
    void selectionChanged(const std::optional<QString>& noteID);
    Q_INVOKABLE void selectNote(const QString& noteID);
    QCoro::Task<void> reloadInputs();
    Q_INVOKABLE void sessionsRevisionChanged();
    QCoro::Task<void> refreshSessionContent();
    // The note turns to generating before a regeneration's answer arrives.
    void showRegenerating();
    // The session's inputs; an empty list when the fetch fails.
    static QCoro::Task<QList<SessionInput>> fetchInputs(NotesStore& store, QString sessionID);

    // The sections' state and actions under the names the pane's callers know.
    AudioPlayerModel* playerModel() const { return m_player.model(); }
    AudioPlayerBar* playerBar() const { return m_player.bar(); }
    CitedNoteDocument* document() const { return m_content->document(); }
    BodyKind bodyKind() const { return m_content->bodyKind(); }
    QString bodyTitle() const { return m_content->bodyTitle(); }
    QString bodyMessage() const { return m_content->bodyMessage(); }
    QString bodyAction() const { return m_content->bodyAction(); }
    std::optional<SessionInput> failedInput() const { return m_content->failedInput(); }
    void triggerBodyAction() { m_content->triggerBodyAction(); }
    void retryNote() { m_content->retryNote(); }
    QString titleDraft() const { return m_header->titleDraft(); }
    void setTitleDraft(const QString& title) { m_header->setTitleDraft(title); }
    bool titleChanged() const { return m_header->titleChanged(); }
    TitleStatus titleStatus() const { return m_header->titleStatus(); }
    QString titleError() const { return m_header->titleError(); }
    void submitTitle() { m_header->submitTitle(); }
    std::optional<StatusBadge> statusBadge() const { return m_header->statusBadge(); }
    bool hasStatusBadge() const { return m_header->hasStatusBadge(); }
    QString badgeLabel() const { return m_header->badgeLabel(); }
    static std::optional<QString> sessionDetailDateText(const std::optional<QString>& createdAt)
    {
        return NoteDetailHeader::sessionDetailDateText(createdAt);
    }
    bool showsNavigation() const { return m_header->showsNavigation(); }
    QString navigationText() const { return m_header->navigationText(); }
    QStringList noteTitles() const { return m_header->noteTitles(); }
    int selectedNoteIndexValue() const { return m_header->selectedNoteIndexValue(); }
    QString selectedNoteTitle() const { return m_header->selectedNoteTitle(); }
    bool canSelectPrevious() const { return m_header->canSelectPrevious(); }
    bool canSelectNext() const { return m_header->canSelectNext(); }
    void selectNoteAt(int index) { m_header->selectNoteAt(index); }
    void selectNext() { m_header->selectNext(); }
    bool showsReferenceInspector() const { return m_references->showsReferenceInspector(); }
    ReferenceSection referenceSection() const { return m_references->referenceSection(); }
    const std::optional<QList<TranscriptSegment>>& segments() const { return m_references->segments(); }
    const std::optional<SourcesPresentation::SessionSources>& sources() const { return m_references->sources(); }
    bool sourcesLoaded() const { return m_references->sourcesLoaded(); }
    bool transcriptLoadFailed() const { return m_references->transcriptLoadFailed(); }
    const std::optional<QString>& citationJumpTargetID() const { return m_references->citationJumpTargetID(); }
    const std::optional<QString>& transcriptLoadingSessionID() const { return m_references->transcriptLoadingSessionID(); }
    void clearTranscriptLoading(const QString& sessionID) { m_references->clearTranscriptLoading(sessionID); }
    void toggleReferenceSection(ReferenceSection section) { m_references->toggleReferenceSection(section); }
    void retryReferenceSection() { m_references->retryReferenceSection(); }
    void jumpToCitation(const QString& segmentID) { m_references->jumpToCitation(segmentID); }
    void consumeCitationJumpTarget() { m_references->consumeCitationJumpTarget(); }
    bool showsFinalizeRow() const { return m_actions->showsFinalizeRow(); }
    bool finalizingInput() const { return m_actions->finalizingInput(); }
    QString finalizationErrorText() const { return m_actions->finalizationErrorText(); }
    QString exportErrorText() const { return m_actions->exportErrorText(); }
    QString discardErrorText() const { return m_actions->discardErrorText(); }
    bool noteCopied() const { return m_actions->noteCopied(); }
    bool pendingDeleteNote() const { return m_actions->pendingDeleteNote(); }
    bool exportingPDF() const { return m_actions->exportingPDF(); }
    void copyNote() { m_actions->copyNote(); }
    void setNoteStatus(const NoteStatus& status) { m_actions->setNoteStatus(status); }
    void finalizeRecording() { m_actions->finalizeRecording(); }
    void requestDeleteNote() { m_actions->requestDeleteNote(); }
    void requestDeleteDocument() { m_actions->requestDeleteDocument(); }
    void confirmDeleteNote() { m_actions->confirmDeleteNote(); }
    void confirmDeleteDocument() { m_actions->confirmDeleteDocument(); }
    QCoro::Task<void> exportPDF() { return m_actions->exportPDF(); }
    QCoro::Task<void> exportMarkdown() { return m_actions->exportMarkdown(); }
    QCoro::Task<void> finalize() { return m_actions->finalize(); }
    QCoro::Task<void> statusChange(QString noteID, NoteStatus status)
    {
        return m_actions->statusChange(std::move(noteID), std::move(status));
    }
    QCoro::Task<void> deleteDocument() { return m_actions->deleteDocument(); }
    QCoro::Task<void> deleteNote(QString noteID, std::optional<QString> next)
    {
        return m_actions->deleteNote(std::move(noteID), std::move(next));
    }
    bool pendingDeleteWholeSession() const { return m_actions->pendingDeleteWholeSession(); }
    void cancelDeletion() { m_actions->cancelDeletion(); }
    QString deleteNoteMessage() const { return m_actions->deleteNoteMessage(); }
    QString deleteDocumentMessage() const { return m_actions->deleteDocumentMessage(); }
    const std::optional<QString>& finalizationError() const { return m_actions->finalizationError(); }
    ExportFileChooser* exportFileChooser() const { return m_actions->exportFileChooser(); }
    void startPDFExport() { m_actions->startPDFExport(); }
    void startMarkdownExport() { m_actions->startMarkdownExport(); }
    static QString pdfExportFailedText() { return NoteDetailActions::pdfExportFailedText(); }
    static QString markdownExportFailedText() { return NoteDetailActions::markdownExportFailedText(); }
    QString bodyIcon() const { return m_content->bodyIcon(); }
    int bodyTint() const { return m_content->bodyTint(); }
    QString noteIdentity() const { return m_content->noteIdentity(); }
    NoteContentState contentState() const { return m_content->contentState(); }
    std::optional<SessionInput> failedSourceInput() const { return m_content->failedSourceInput(); }
    void retryGeneration() { m_content->retryGeneration(); }
    void retryTranscription(const QString& inputID) { m_content->retryTranscription(inputID); }
    static QString titlePlaceholder() { return NoteDetailHeader::titlePlaceholder(); }
    QString badgeSymbol() const { return m_header->badgeSymbol(); }
    int badgeKind() const { return m_header->badgeKind(); }
    QString originLabel() const { return m_header->originLabel(); }
    QString originSymbol() const { return m_header->originSymbol(); }
    RecordingPresentation recordingPresentation() const { return m_header->recordingPresentation(); }
    std::optional<QString> dateText() const { return m_header->dateText(); }
    static QString noteItemTitle(const SessionNoteItem& item) { return NoteDetailHeader::noteItemTitle(item); }
    void selectPrevious() { m_header->selectPrevious(); }
    bool sourcesLoadFailed() const { return m_references->sourcesLoadFailed(); }
    QCoro::Task<void> loadTranscript() { return m_references->loadTranscript(); }
    QCoro::Task<void> loadSources() { return m_references->loadSources(); }
    QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOnDemand() { return m_references->transcriptOnDemand(); }

Q_SIGNALS:
    void changed();
    void renamed();
    void deleted();

private:
    void reset();
    void restartLiveRefresh();
    void followNewerNotes();
    std::optional<NoteContent> cached(const std::optional<QString>& noteID) const;
    // Fetches the inputs into the pane; false when the pane went away.
    static QCoro::Task<bool> resolveInputs(QPointer<NoteDetailPane> self);
    // The pane's tasks, each holding it weakly.
    static QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<void> loadSessionOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<void> reloadNoteOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<LiveRefresh::Outcome> startLiveRefresh(QPointer<NoteDetailPane> self, Clock* clock,
                                                              CancellationToken token);
    static QCoro::Task<void> liveRefreshOf(QPointer<NoteDetailPane> self, Clock* clock, CancellationToken token);

    Services m_services;
    QPointer<AppViewModel> m_app;
    SessionListItem m_recording;
    bool m_onScreen = false;

    std::optional<QString> m_selectedNoteID;
    std::optional<NoteContent> m_note;
    bool m_noteLoadFailed = false;
    QList<SessionInput> m_inputs;
    bool m_inputsResolved = false;
    bool m_showAddNoteSheet = false;
    QPointer<SessionDetailToolbarModel> m_toolbar;
    QUuid m_toolbarToken = QUuid::createUuid();
    std::optional<QString> m_publishedToolbarKey;

    NoteDetailHeader* m_header;
    NoteDetailContent* m_content;
    NoteDetailReferences* m_references;
    NoteDetailActions* m_actions;
    NoteDetailPlayer m_player{*this};
    RecordingDetailsForm* m_recordingDetails;
    KeyedTask<QString> m_sessionLoad;
    KeyedTask<QString> m_liveRefresh;
    std::optional<QString> m_liveRefreshKey;
};

} // namespace orvane
