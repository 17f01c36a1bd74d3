#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace orvane::test {

// The messages that Qt and QML log while it lives and that match the
// pattern, for a test to assert on; they still reach the log.
class LoggedMessages {
public:
    explicit LoggedMessages(QRegularExpression pattern)
    {
        s_pattern = std::move(pattern);
        s_matched.clear();
        s_previous = qInstallMessageHandler(&LoggedMessages::handle);
    }
    ~LoggedMessages() { qInstallMessageHandler(s_previous); }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    QStringList matched() const { return s_matched; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_pattern.match(message).hasMatch())
            s_matched.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QRegularExpression s_pattern;
    static inline QStringList s_matched;
};

} // namespace orvane::test
