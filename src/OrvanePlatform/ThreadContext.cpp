/*
 * Gives each thread its own QObject, created on first call.
 */
#include "OrvanePlatform/ThreadContext.h"

#include <QObject>

namespace orvane {

QObject* threadContext()
{
    thread_local QObject context;
    return &context;
}

} // namespace orvane
