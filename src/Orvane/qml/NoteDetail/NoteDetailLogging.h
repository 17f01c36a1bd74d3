#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(lcNoteDetail)

// Awaits a request; a failure is logged as "<subject> failed: <why>",
// through log when given, else in this module's category.
QCoro::Task<bool> succeeded(QCoro::Task<void> request, QString subject,
                            std::function<void(const QString&)> log = {});

} // namespace orvane
