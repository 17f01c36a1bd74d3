#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

class SessionComposeModel;

// What every action of the compose pane shares: the busy state that holds
// off a second action, the error line of the last one, and the deletion of
// the session behind its confirmation.
class SessionComposeActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool showDiscardConfirm READ showDiscardConfirm WRITE setShowDiscardConfirm NOTIFY changed)
    Q_PROPERTY(QString discardMessage READ discardMessage CONSTANT)

public:
    explicit SessionComposeActions(SessionComposeModel& compose);

    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    const QString& error() const { return m_error; }
    void setError(const QString& text);
    // Takes the pane for a new action and clears the last error; false
    // while another action runs.
    bool begin();
    bool showDiscardConfirm() const { return m_showDiscardConfirm; }
    void setShowDiscardConfirm(bool shown);
    static QString discardMessage();

    // Awaits one request on the source; a failure becomes the error line,
    // and busy ends either way.
    static QCoro::Task<void> run(QPointer<SessionComposeActions> self, QCoro::Task<void> request,
                                 std::function<void()> succeeded);

    Q_INVOKABLE void requestDiscard() { setShowDiscardConfirm(true); }
    Q_INVOKABLE void confirmDiscard();

Q_SIGNALS:
    void changed();
    // The session was deleted.
    void discarded();

private:
    SessionComposeModel& m_compose;
    bool m_busy = false;
    QString m_error;
    bool m_showDiscardConfirm = false;
};

} // namespace orvane
