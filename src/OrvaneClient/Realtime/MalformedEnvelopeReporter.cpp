/*
 * Numbers each warning by raising emitted first, so with max at 5 the texts run from 1/5 to 5/5
 * and later calls give nothing.
 */
#include "OrvaneClient/Realtime/MalformedEnvelopeReporter.h"

namespace orvane {

std::optional<QString> MalformedEnvelopeReporter::report(const QString& shape)
{
    if (emitted >= max)
        return std::nullopt;
    emitted += 1;
    return QStringLiteral("socket recv user_data_changed: malformed envelope ignored (shape=%1, %2/%3)")
        .arg(shape, QString::number(emitted), QString::number(max));
}

} // namespace orvane
