#pragma once

#include "OrvaneClient/Wire/SessionInput.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;
class SessionComposeModel;

// The block shown instead of the compose column when the session's source
// failed (its state, the failed input's reason, the retry) or when the
// recording caught no sound.
class SessionComposeFailure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool offersRetry READ offersRetry NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)

public:
    explicit SessionComposeFailure(SessionComposeModel& compose);

    QString title() const;
    QString message() const;
    static QString inputFailureText(const std::optional<QString>& reason, bool retryable);
    bool offersRetry() const;
    static QString emptyTitle();
    static QString emptyMessage();

    // Loads the failed input, whose reason the block shows.
    void load();
    Q_INVOKABLE void retry();
    // The retry of that input, as the block's retry does it.
    void retryInput(const QString& inputID);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> loadFailure(QPointer<SessionComposeFailure> self, QPointer<AppViewModel> model, QString sessionID);

    SessionComposeModel& m_compose;
    std::optional<QString> m_failureReason;
    std::optional<QString> m_failedInputID;
};

} // namespace orvane
