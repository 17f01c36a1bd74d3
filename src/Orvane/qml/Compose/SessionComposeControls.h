/*
 * Declares the state and actions that the compose footer offers to QML. Nothing is stored but a
 * reference to the compose model: each property is computed when read, and a single changed signal
 * covers them all. The actions share the pane's busy flag, so one that is running holds off the
 * others.
 */
#pragma once

#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/NoteSummary.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Forward declarations are enough for the reference and the QPointer parameters here; the source
// file includes the full types.
class AppViewModel;
class SessionComposeModel;

// The footer of the compose pane: the generation of the chosen notes, or,
// for a paused recording, its resume and finish.
class SessionComposeControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(QString blockReason READ blockReason NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY changed)
    Q_PROPERTY(QString pausedText READ pausedText NOTIFY changed)
    Q_PROPERTY(bool canResumeHere READ canResumeHere NOTIFY changed)
    Q_PROPERTY(bool showsFinish READ showsFinish NOTIFY changed)

public:
    explicit SessionComposeControls(SessionComposeModel& compose);

    QString blockReason() const;
    QString remainingText() const;
    QString countText() const;
    // generate tests this again itself, so a call from QML while it is false does nothing.
    bool canGenerate() const;
    QString pausedText() const;
    bool canResumeHere() const;
    bool showsFinish() const;

    static RecordingPresentation recordingPresentation(const SessionListItem& session);
    // Static and dependent on the session alone, so it can be asked about a session other than the
    // pane's.
    static bool showsPausedControls(const SessionListItem& session);
    // The templates of the list that have no note on the session yet.
    static QList<UserTemplate> notYetAttached(const QList<UserTemplate>& templates, const QList<NoteSummary>& notes);

    Q_INVOKABLE void generate();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void changed();
    // Notes were requested for the session.
    void generated(const QString& sessionID);

private:
    // The coroutines take their arguments by value because a reference could dangle after the
    // first wait.
    static QCoro::Task<void> runGenerate(QPointer<SessionComposeControls> self, QPointer<AppViewModel> model, QString sessionID,
                                         QString title, QList<UserTemplate> templates, QMap<QString, FieldValue> values);
    static QCoro::Task<void> runResume(QPointer<SessionComposeControls> self, QPointer<AppViewModel> model,
                                       SessionListItem session);

    // The compose model is also the QObject parent, so it owns this object and the reference needs
    // no null test.
    SessionComposeModel& m_compose;
};

} // namespace orvane
