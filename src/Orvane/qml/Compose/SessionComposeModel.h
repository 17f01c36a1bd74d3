#pragma once

#include "Compose/SessionComposeActions.h"
#include "Compose/SessionComposeControls.h"
#include "Compose/SessionComposeFailure.h"
#include "Compose/SessionComposeHeader.h"
#include "Compose/SessionComposeTemplates.h"
#include "Compose/SessionComposeTranscript.h"

#include "NoteDetail/SessionDetailToolbarModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The detail of a session that has no note yet, or whose recording runs or
// waits on another device: which of its blocks shows, and the sections the
// view binds to (the head, the compose column, the footer's controls, the
// failure block, the actions they share and the transcript panel). One per
// shown session; a newer copy of the same session keeps the state.
class SessionComposeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notes list makes one for the session it shows.")
    Q_PROPERTY(QString sessionID READ sessionID CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY sessionChanged)
    Q_PROPERTY(Footer footer READ footer NOTIFY sessionChanged)
    Q_PROPERTY(bool showsComposeColumn READ showsComposeColumn NOTIFY sessionChanged)
    Q_PROPERTY(orvane::SessionComposeHeader* header READ header CONSTANT)
    Q_PROPERTY(orvane::SessionComposeTemplates* templates READ templates CONSTANT)
    Q_PROPERTY(orvane::SessionComposeControls* controls READ controls CONSTANT)
    Q_PROPERTY(orvane::SessionComposeFailure* failure READ failure CONSTANT)
    Q_PROPERTY(orvane::SessionComposeActions* actions READ actions CONSTANT)
    Q_PROPERTY(orvane::SessionComposeTranscript* transcript READ transcript CONSTANT)
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)

public:
    enum class Content { Compose, Failure, EmptyRecording };
    Q_ENUM(Content)
    enum class Footer { Generate, Paused };
    Q_ENUM(Footer)
    using TitleStatus = SessionComposeHeader::TitleStatus;

    SessionComposeModel(AppViewModel& model, SessionListItem session, QObject* parent = nullptr);
    ~SessionComposeModel() override;

    const SessionListItem& session() const { return m_session; }
    // A newer copy of the same session; the pane's own state stays.
    void setSession(SessionListItem session);
    QString sessionID() const { return m_session.id; }
    AppViewModel* app() const { return m_model; }
    bool isOnScreen() const { return m_onScreen; }

    Content content() const;
    Footer footer() const;
    bool showsComposeColumn() const;
    RecordingPresentation recordingPresentation() const;
    TitleStatus titleStatus() const { return m_header->titleStatus(); }

    SessionComposeHeader* header() const { return m_header; }
    SessionComposeTemplates* templates() const { return m_templates; }
    SessionComposeControls* controls() const { return m_controls; }
    SessionComposeFailure* failure() const { return m_failure; }
    SessionComposeActions* actions() const { return m_actions; }
    SessionComposeTranscript* transcript() const { return m_transcript; }

    static QString attachmentText(const QStringList& labels, bool required, const QString& displayName)
    {
        return SessionComposeTemplates::attachmentText(labels, required, displayName);
    }
    static QString inputFailureText(const std::optional<QString>& reason, bool retryable)
    {
        return SessionComposeFailure::inputFailureText(reason, retryable);
    }
    static QList<UserTemplate> notYetAttached(const QList<UserTemplate>& templates, const QList<NoteSummary>& notes)
    {
        return SessionComposeControls::notYetAttached(templates, notes);
    }
    static bool showsPausedControls(const SessionListItem& session)
    {
        return SessionComposeControls::showsPausedControls(session);
    }

    // The toolbar of the window that shows the pane: while the pane is on
    // screen it shows the transcript toggle of this pane.
    void setToolbar(SessionDetailToolbarModel* toolbar) { m_toolbar = toolbar; }
    SessionDetailToolbarModel::Snapshot toolbarSnapshot() const;

    // The pane came on screen: it takes the toolbar, and a failure block
    // loads its failed input.
    Q_INVOKABLE void appear();
    // The pane left the screen: the live refresh ends, the toolbar is
    // given back.
    Q_INVOKABLE void disappear();

Q_SIGNALS:
    void sessionChanged();
    // Notes were requested for the session.
    void generated(const QString& sessionID);
    // The session was deleted.
    void discarded();

private:
    SessionDetailToolbarModel::Actions toolbarActions() const;
    void updateToolbar();

    QPointer<AppViewModel> m_model;
    SessionListItem m_session;
    bool m_onScreen = false;
    SessionComposeActions* m_actions;
    SessionComposeHeader* m_header;
    SessionComposeTemplates* m_templates;
    SessionComposeTranscript* m_transcript;
    SessionComposeControls* m_controls;
    SessionComposeFailure* m_failure;
    QPointer<SessionDetailToolbarModel> m_toolbar;
    const QUuid m_toolbarToken = QUuid::createUuid();
};

} // namespace orvane
