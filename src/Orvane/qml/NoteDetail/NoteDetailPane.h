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
    Q_PROPERTY(bool showsRecordingDetails READ showsRecordingDetails NOTIFY showsRecordingDetailsChanged)
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)
    Q_MOC_INCLUDE("OrvaneAppCore/Application/AppViewModel.h")

public:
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
    // Takes the toolbar again after a pane shown in its place gave it back.
    void claimToolbar();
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
    // "Detaljer" shows while this application records this very session and
    // its templates ask for fields.
    bool showsRecordingDetails() const { return recordsThisSession() && m_recordingDetails->shown(); }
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
    // This application stopped this session's recording and the server,
    // which has not heard of the stop yet, still reports it live.
    bool savesThisSession() const;
    bool showAddNoteSheet() const { return m_showAddNoteSheet; }
    void setShowAddNoteSheet(bool shown);
    Q_INVOKABLE void showAddNote() { setShowAddNoteSheet(true); }
    // The origin this application gives its own recordings.
    static QString viewingOrigin();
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

    // The player section, which the transcript column shares.
    AudioPlayerModel* playerModel() const { return m_player.model(); }
    AudioPlayerBar* playerBar() const { return m_player.bar(); }
    // A view tells whether it shows the pane on screen; the audio pauses
    // once none does.
    Q_INVOKABLE void setShownBy(QObject* view, bool shown) { m_player.setShownBy(view, shown); }

Q_SIGNALS:
    void changed();
    void showsRecordingDetailsChanged();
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
    bool m_showsRecordingDetails = false;
};

} // namespace orvane
