#pragma once

#include <QString>

namespace orvane {

// What a capture reports instead of logging; its owner writes the log.
struct CaptureDiagnosticEvent {
    enum class Kind { info, warning, error };

    Kind kind = Kind::info;
    QString message;

    friend bool operator==(const CaptureDiagnosticEvent&, const CaptureDiagnosticEvent&) = default;
};

} // namespace orvane
