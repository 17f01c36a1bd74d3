#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(lcNoteDetail)

// Awaits a request; a failure is logged as "<subject> failed: <why>".
QCoro::Task<bool> succeeded(QCoro::Task<void> request, QString subject);

} // namespace orvane
