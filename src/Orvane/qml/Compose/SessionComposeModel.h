#pragma once

#include "Forms/SchemaFormModel.h"
#include "Compose/TemplateChooserModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"
#include "OrvaneAppCore/Stores/TitleRestTimer.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/NoteSummary.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The detail of a session that has no note yet, or whose recording runs or
// waits on another device: its title, the note types and their fields, the
// generation of its notes, the recording controls of a paused recording and
// the failure block of a source that failed. One per shown session; a newer
// copy of the same session keeps the state.
class SessionComposeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notes list makes one for the session it shows.")
    Q_PROPERTY(QString sessionID READ sessionID CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY sessionChanged)
    Q_PROPERTY(Footer footer READ footer NOTIFY sessionChanged)
    Q_PROPERTY(bool showsComposeColumn READ showsComposeColumn NOTIFY sessionChanged)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY titleChanged)
    Q_PROPERTY(TitleStatus titleStatus READ titleStatus NOTIFY titleChanged)
    Q_PROPERTY(QString titleError READ titleError NOTIFY titleChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY sessionChanged)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY sessionChanged)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY sessionChanged)
    Q_PROPERTY(int badgeKind READ badgeKind NOTIFY sessionChanged)
    Q_PROPERTY(QString originLabel READ originLabel NOTIFY sessionChanged)
    Q_PROPERTY(QString originSymbol READ originSymbol NOTIFY sessionChanged)
    Q_PROPERTY(orvane::TemplateChooserModel* chooser READ chooser CONSTANT)
    Q_PROPERTY(orvane::SchemaFormModel* form READ form CONSTANT)
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY stateChanged)
    Q_PROPERTY(QStringList attachmentLabels READ attachmentLabels NOTIFY stateChanged)
    Q_PROPERTY(bool attachmentRequired READ attachmentRequired NOTIFY stateChanged)
    Q_PROPERTY(QString attachmentTitle READ attachmentTitle NOTIFY stateChanged)
    Q_PROPERTY(QString attachmentText READ attachmentText NOTIFY stateChanged)
    Q_PROPERTY(QString blockReason READ blockReason NOTIFY sessionChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString generateError READ generateError NOTIFY stateChanged)
    Q_PROPERTY(QString pausedText READ pausedText NOTIFY sessionChanged)
    Q_PROPERTY(bool canResumeHere READ canResumeHere NOTIFY sessionChanged)
    Q_PROPERTY(bool showsFinish READ showsFinish NOTIFY sessionChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY sessionChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(bool offersRetry READ offersRetry NOTIFY stateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(bool showDiscardConfirm READ showDiscardConfirm WRITE setShowDiscardConfirm NOTIFY stateChanged)
    Q_PROPERTY(QString discardMessage READ discardMessage CONSTANT)
    Q_PROPERTY(
        bool showsTranscriptInspector READ showsTranscriptInspector WRITE setShowsTranscriptInspector NOTIFY transcriptChanged)
    Q_PROPERTY(bool transcriptIsAvailable READ transcriptIsAvailable NOTIFY transcriptChanged)
    Q_PROPERTY(orvane::AppViewModel* app READ app CONSTANT)

public:
    enum class Content { Compose, Failure, EmptyRecording };
    Q_ENUM(Content)
    enum class Footer { Generate, Paused };
    Q_ENUM(Footer)
    enum class TitleStatus { Idle, Saving, Saved, Failed };
    Q_ENUM(TitleStatus)

    using Now = std::function<QDateTime()>;
    using OpenURL = std::function<void(const QUrl&)>;

    SessionComposeModel(AppViewModel& model, SessionListItem session, QObject* parent = nullptr);
    ~SessionComposeModel() override;

    void setNow(Now now) { m_now = std::move(now); }
    void setOpenURL(OpenURL open) { m_openURL = std::move(open); }

    const SessionListItem& session() const { return m_session; }
    // A newer copy of the same session; the pane's own state stays.
    void setSession(SessionListItem session);
    QString sessionID() const { return m_session.id; }

    Content content() const;
    Footer footer() const;
    bool showsComposeColumn() const;
    RecordingPresentation recordingPresentation() const;

    const QString& titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& title);
    TitleStatus titleStatus() const { return m_titleStatus; }
    const QString& titleError() const { return m_titleError; }
    QString dateText() const;
    QString badgeLabel() const;
    QString badgeSymbol() const;
    // StatusBadge::Kind as a number.
    int badgeKind() const;
    QString originLabel() const;
    QString originSymbol() const;

    TemplateChooserModel* chooser() const { return m_chooser; }
    SchemaFormModel* form() const { return m_form; }
    // The chosen templates in the order of the user's template list.
    QList<UserTemplate> selectedTemplates() const;
    bool showsDetails() const;
    QStringList attachmentLabels() const;
    bool attachmentRequired() const;
    QString attachmentTitle() const;
    QString attachmentText() const;
    static QString attachmentText(const QStringList& labels, bool required, const QString& displayName);
    QString blockReason() const;
    QString remainingText() const;
    QString countText() const;
    bool canGenerate() const;
    bool busy() const { return m_busy; }
    const QString& generateError() const { return m_generateError; }

    QString pausedText() const;
    bool canResumeHere() const;
    bool showsFinish() const;
    static bool showsPausedControls(const SessionListItem& session);

    QString failureTitle() const;
    QString failureMessage() const;
    static QString inputFailureText(const std::optional<QString>& reason, bool retryable);
    bool offersRetry() const;
    static QString emptyTitle();
    static QString emptyMessage();
    bool showDiscardConfirm() const { return m_showDiscardConfirm; }
    void setShowDiscardConfirm(bool shown);
    static QString discardMessage();

    // The transcript side panel: whether it is open, whether a live
    // recording has any transcript to show yet, and what it shows (the
    // loaded inputs and segments, none until loaded).
    bool showsTranscriptInspector() const { return m_showsTranscriptInspector; }
    void setShowsTranscriptInspector(bool shown);
    bool transcriptIsAvailable() const;
    const std::optional<QList<SessionInput>>& inputs() const { return m_inputs; }
    const std::optional<QList<TranscriptSegment>>& segments() const { return m_segments; }
    std::optional<SessionInput> failedInput() const;
    AppViewModel* app() const { return m_model; }
    // Whether the live refresh may stop: the transcript it waits for is there.
    bool liveRefreshSettled() const;
    // The live refresh's task restarts when this changes.
    QString liveRefreshKey() const;

    // The templates of the list that have no note on the session yet.
    static QList<UserTemplate> notYetAttached(const QList<UserTemplate>& templates, const QList<NoteSummary>& notes);

    // The pane came on screen: a failure block loads its failed input.
    Q_INVOKABLE void appear();
    // The pane left the screen: the live refresh ends.
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void toggleTranscript() { setShowsTranscriptInspector(!m_showsTranscriptInspector); }
    Q_INVOKABLE void submitTitle();
    Q_INVOKABLE void generate();
    Q_INVOKABLE void retry();
    // The retry of that input, as the failure block's retry does it.
    void retryInput(const QString& inputID);
    Q_INVOKABLE void resume();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void openWeb();
    Q_INVOKABLE void requestDiscard() { setShowDiscardConfirm(true); }
    Q_INVOKABLE void confirmDiscard();

Q_SIGNALS:
    void sessionChanged();
    void titleChanged();
    void stateChanged();
    void transcriptChanged();
    // Notes were requested for the session.
    void generated(const QString& sessionID);
    // The session was deleted.
    void discarded();

private:
    void followSelection();
    void setBusy(bool busy);
    void setGenerateError(const QString& text);
    void setTitleStatus(TitleStatus status, const QString& error = {});
    void restartTitleRest();
    static QCoro::Task<void> runTitleSave(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                          SessionTitleSaveQueue::Submission submission);
    // Saves the submission and whatever the queue asks next; throws the last
    // failure when no newer title follows it.
    static QCoro::Task<void> saveTitles(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                        SessionTitleSaveQueue::Submission submission);
    static QCoro::Task<void> runGenerate(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, QString sessionID,
                                         QString title, QList<UserTemplate> templates, QMap<QString, FieldValue> values);
    static QCoro::Task<void> runResume(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, SessionListItem session);
    // Awaits one action on the source; a failure becomes the error line,
    // and busy ends either way.
    static QCoro::Task<void> runAction(QPointer<SessionComposeModel> self, QCoro::Task<void> request,
                                       std::function<void(SessionComposeModel&)> succeeded);
    void restartLiveRefresh();
    static QCoro::Task<void> loadTranscript(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, QString sessionID);
    static QCoro::Task<void> refreshLive(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, QString sessionID);
    static QCoro::Task<LiveRefresh::Outcome> startLiveRefresh(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                              QString sessionID, CancellationToken token);
    static QCoro::Task<void> liveRefreshOf(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, QString sessionID,
                                           CancellationToken token);
    static QCoro::Task<void> loadFailure(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model, QString sessionID);

    QPointer<AppViewModel> m_model;
    SessionListItem m_session;
    QString m_titleDraft;
    SessionTitleSaveQueue m_titleSaves;
    TitleRestTimer m_titleRest;
    TitleStatus m_titleStatus = TitleStatus::Idle;
    QString m_titleError;
    TemplateChooserModel* m_chooser;
    SchemaFormModel* m_form;
    bool m_busy = false;
    QString m_generateError;
    std::optional<QString> m_failureReason;
    std::optional<QString> m_failedInputID;
    std::optional<QList<SessionInput>> m_inputs;
    bool m_showDiscardConfirm = false;
    std::optional<QList<TranscriptSegment>> m_segments;
    bool m_availabilityResolved = false;
    bool m_showsTranscriptInspector = false;
    bool m_onScreen = false;
    std::optional<QString> m_liveRefreshKey;
    KeyedTask<QString> m_liveRefresh;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    OpenURL m_openURL;
};

} // namespace orvane
