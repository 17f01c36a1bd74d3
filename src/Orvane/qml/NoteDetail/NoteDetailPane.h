#pragma once

#include "NoteDetail/NoteDetailActions.h"
#include "NoteDetail/NoteDetailContent.h"
#include "NoteDetail/NoteDetailHeader.h"
#include "NoteDetail/NoteDetailPlayer.h"
#include "NoteDetail/NoteDetailReferences.h"
#include "NoteDetail/NoteDetailSelection.h"
#include "NoteDetail/NoteDetailServices.h"
#include "NoteDetail/NoteDetailToolbarLink.h"
#include "NoteDetail/RecordingDetailsForm.h"

#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;

// One session and its notes on screen: what it loaded (the session's
// inputs, the selected note) and its sections, which the view binds to:
// the header, the note area, the reference column and the actions. The
// window's toolbar and the transcript and sources views reach the same
// state from C++. Every task runs on the main thread and holds the pane
// weakly.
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
    using Services = NoteDetailServices;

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
    void setToolbar(SessionDetailToolbarModel* toolbar) { m_toolbar.setToolbar(toolbar); }
    const QUuid& toolbarToken() const { return m_toolbar.token(); }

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
    const std::optional<QString>& selectedNoteID() const { return m_selection.noteID(); }
    const std::optional<NoteContent>& note() const { return m_selection.note(); }
    bool noteLoadFailed() const { return m_selection.loadFailed(); }
    const QList<SessionInput>& inputs() const { return m_inputs; }
    bool inputsResolved() const { return m_inputsResolved; }
    std::optional<SessionNoteItem> selectedNoteItem() const { return m_selection.item(); }
    std::optional<qsizetype> selectedNoteIndex() const { return m_selection.index(); }
    QString suggestedFilename() const;
    bool recordsThisSession() const;
    bool showAddNoteSheet() const { return m_showAddNoteSheet; }
    void setShowAddNoteSheet(bool shown);
    Q_INVOKABLE void showAddNote() { setShowAddNoteSheet(true); }
    // The origin this application gives its own recordings.
    static QString viewingOrigin();
    static std::optional<QString> initialNoteID(const QList<SessionNoteItem>& notes)
    {
        return NoteDetailSelection::initialNoteID(notes);
    }
    bool noteIsSettled() const { return m_selection.isSettled(); }
    // Every change of state goes through here: the view is told, the
    // document, the player and the toolbar follow and a new note restarts
    // the live refresh.
    void touch();

    // Loading and refresh.
    QCoro::Task<void> loadSession();
    QCoro::Task<void> reloadNote() { return m_selection.reload(); }
    void selectionChanged(const std::optional<QString>& noteID) { m_selection.select(noteID); }
    Q_INVOKABLE void selectNote(const QString& noteID);
    QCoro::Task<void> reloadInputs();
    Q_INVOKABLE void sessionsRevisionChanged();
    QCoro::Task<void> refreshSessionContent();
    // The note turns to generating before a regeneration's answer arrives.
    void showRegenerating() { m_selection.showRegenerating(); }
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
    bool pendingDeleteWholeSession() const { return m_actions->pendingDeleteWholeSession(); }
    void cancelDeletion() { m_actions->cancelDeletion(); }
    void retryGeneration() { m_content->retryGeneration(); }

Q_SIGNALS:
    void changed();
    void renamed();
    void deleted();

private:
    void reset();
    // Fetches the inputs into the pane; false when the pane went away.
    static QCoro::Task<bool> resolveInputs(QPointer<NoteDetailPane> self);
    static QCoro::Task<std::optional<QList<TranscriptSegment>>> transcriptOf(QPointer<NoteDetailPane> self);
    static QCoro::Task<void> loadSessionOf(QPointer<NoteDetailPane> self);

    Services m_services;
    QPointer<AppViewModel> m_app;
    SessionListItem m_recording;
    bool m_onScreen = false;
    QList<SessionInput> m_inputs;
    bool m_inputsResolved = false;
    bool m_showAddNoteSheet = false;

    NoteDetailSelection m_selection{*this};
    NoteDetailToolbarLink m_toolbar{*this};
    NoteDetailHeader* m_header;
    NoteDetailContent* m_content;
    NoteDetailReferences* m_references;
    NoteDetailActions* m_actions;
    NoteDetailPlayer m_player{*this};
    RecordingDetailsForm* m_recordingDetails;
    KeyedTask<QString> m_sessionLoad;
};

} // namespace orvane
