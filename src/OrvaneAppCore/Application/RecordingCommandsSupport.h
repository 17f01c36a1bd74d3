#pragma once

#include <QCoro/QCoroTask>

// What the RecordingCommands*.cpp files share. The commands' work is spread
// over them by job: the starts and the resume, a start's failure, and
// parking and discarding. Internal to this module.
namespace orvane::RecordingCommandsSupport {

// The answer of a command that refused or had nothing to wait for.
template <typename T>
QCoro::Task<T> finished(T value)
{
    co_return value;
}

} // namespace orvane::RecordingCommandsSupport
