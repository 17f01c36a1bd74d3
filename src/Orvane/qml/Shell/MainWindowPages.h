#pragma once

#include "Compose/SessionComposeModel.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionDetailToolbarModel.h"
#include "NotesList/NotesHistoryModel.h"
#include "NotesList/TrashModel.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "Sharing/SharePanelModel.h"
#include "Sharing/SharedWithMeModel.h"
#include "Tray/LiveRecording.h"
#include "Tray/RecordingBannerModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The view models of the main window's pages, made once for the
// application: the notes list with the detail of its selected session, the
// trash, the notes shared with the user and the recording banner. The
// dictionary and routines pages make their own from the application model.
// Main thread only; gone before the model.
class MainWindowPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands the main window its pages.")
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)
    Q_PROPERTY(orvane::NotesHistoryModel* notes READ notes CONSTANT)
    Q_PROPERTY(orvane::NoteDetailPane* noteDetail READ noteDetail CONSTANT)
    Q_PROPERTY(orvane::SessionDetailToolbarModel* detailToolbar READ detailToolbar CONSTANT)
    Q_PROPERTY(orvane::TrashModel* trash READ trash CONSTANT)
    Q_PROPERTY(orvane::RecordingBannerModel* banner READ banner CONSTANT)
    Q_PROPERTY(orvane::SessionComposeModel* compose READ compose NOTIFY composeChanged)

public:
    explicit MainWindowPages(AppViewModel& model, QObject* parent = nullptr);
    ~MainWindowPages() override;

    AppViewModel* app() const { return m_model; }
    NotesHistoryModel* notes() const { return m_notes; }
    NoteDetailPane* noteDetail() const { return m_noteDetail; }
    // The notes section's toolbar, shared by whichever detail pane it shows.
    SessionDetailToolbarModel* detailToolbar() const { return m_detailToolbar; }
    // The state of the toolbar popover's share panel, for that note: made
    // with the panel and gone with it.
    Q_INVOKABLE orvane::SharePanelModel* sharePanel(QObject* panel, const QString& noteID);
    TrashModel* trash() const { return m_trash; }
    // The state of a shared-with-me pane: made with the pane, so that each
    // showing of the section starts empty, and gone with it.
    Q_INVOKABLE orvane::SharedWithMeModel* sharedWithMe(QObject* pane);
    RecordingBannerModel* banner() const { return m_banner; }
    // The compose pane of the selected session while it has no note to
    // show; made afresh for each session.
    SessionComposeModel* compose() const { return m_compose; }
    // The notes list's row of that session, or one with the id alone.
    SessionListItem session(const QString& sessionID) const;

Q_SIGNALS:
    // The notes list asks for a session's own "Notat" window.
    void openSessionRequested(const orvane::SessionListItem& session);
    void composeChanged();

private:
    void followSelection();
    void followCompose(const std::optional<SessionListItem>& selected);

    AppViewModel* m_model;
    NotesHistoryModel* m_notes;
    SessionDetailToolbarModel* m_detailToolbar;
    NoteDetailPane* m_noteDetail;
    TrashModel* m_trash;
    LiveRecording* m_live;
    RecordingBannerModel* m_banner;
    QPointer<SessionComposeModel> m_compose;
};

} // namespace orvane
