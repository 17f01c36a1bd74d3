#pragma once

#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

// Thrown by a waiting operation whose cancellation token was cancelled, so a
// cancelled chain of coroutines unwinds like Swift's CancellationError.
class CancelledError : public OrvaneError {
public:
    QString description() const override;
};

} // namespace orvane
