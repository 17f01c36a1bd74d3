#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <QString>

namespace orvane {

// "<bundle id>.<name>" and, per environment, "<bundle id>.<name>.<environment>".
struct DeliveryKeys {
    static QString shared(const QString& name);
    static QString perEnvironment(const QString& name, OrvaneEnvironment environment);
    // Stored paths carry no trailing separator.
    static QString storedPath(const QString& directory);
};

} // namespace orvane
