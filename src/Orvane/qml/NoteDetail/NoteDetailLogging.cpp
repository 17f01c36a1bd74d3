/*
 * Awaits a request and turns a thrown exception into a log line and a false result, so callers
 * need no try block.
 */
#include "NoteDetail/NoteDetailLogging.h"

#include "OrvanePlatform/OrvaneError.h"

using namespace Qt::StringLiterals;

namespace orvane {

Q_LOGGING_CATEGORY(lcNoteDetail, "orvane.notedetail")

QCoro::Task<bool> succeeded(QCoro::Task<void> request, QString subject, std::function<void(const QString&)> log)
{
    QString failure;
    try {
        co_await std::move(request);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (failure.isEmpty())
        co_return true;
    // One arg call fills both places, so a "%1" inside the subject is not replaced in turn.
    const QString line = u"%1 failed: %2"_s.arg(subject, failure);
    if (log)
        log(line);
    else
        qCInfo(lcNoteDetail).noquote() << line;
    co_return false;
}

} // namespace orvane
