#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Caps the warnings about malformed "user_data_changed" envelopes per socket.
struct MalformedEnvelopeReporter {
    int max = 5;
    int emitted = 0;

    // The warning for an envelope of this shape, or nothing once max
    // warnings have been written.
    std::optional<QString> report(const QString& shape);
};

} // namespace orvane
