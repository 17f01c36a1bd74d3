#include "NoteDetail/NoteDetailLogging.h"

#include "OrvanePlatform/OrvaneError.h"

using namespace Qt::StringLiterals;

namespace orvane {

Q_LOGGING_CATEGORY(lcNoteDetail, "orvane.notedetail")

QCoro::Task<bool> succeeded(QCoro::Task<void> request, QString subject)
{
    QString failure;
    try {
        co_await std::move(request);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!failure.isEmpty())
        qCInfo(lcNoteDetail).noquote() << u"%1 failed: %2"_s.arg(subject, failure);
    co_return failure.isEmpty();
}

} // namespace orvane
