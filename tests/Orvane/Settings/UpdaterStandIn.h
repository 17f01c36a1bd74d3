#pragma once

#include <QObject>
#include <QString>

namespace orvane::test {

// The update controller as the general settings tab knows it (a channel, a
// check and whether a check may start), counting the checks it is asked for.
class UpdaterStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channel MEMBER channel NOTIFY channelChanged)
    Q_PROPERTY(bool canCheckForUpdates MEMBER canCheck NOTIFY channelChanged)

public:
    Q_INVOKABLE void checkForUpdates() { ++checks; }

    QString channel = QStringLiteral("stable");
    bool canCheck = true;
    int checks = 0;

Q_SIGNALS:
    void channelChanged();
};

} // namespace orvane::test
