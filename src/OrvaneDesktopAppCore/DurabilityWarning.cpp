#include "OrvaneDesktopAppCore/DurabilityWarning.h"

namespace orvane {

std::optional<QString> DurabilityWarning::message(const std::optional<ChunkQueueDegradation>& degradation)
{
    if (!degradation)
        return std::nullopt;
    switch (degradation->kind) {
    case ChunkQueueDegradation::Kind::keychainUnavailable:
        return QStringLiteral("Opptak sikres ikke lokalt: nøkkellageret er utilgjengelig. "
                              "Lyd kan gå tapt hvis nettet faller ut.");
    case ChunkQueueDegradation::Kind::storageUnavailable:
        return QStringLiteral("Opptak sikres ikke lokalt: lagringen er utilgjengelig. "
                              "Lyd kan gå tapt hvis nettet faller ut.");
    case ChunkQueueDegradation::Kind::corruptFileQuarantined:
        break;
    }
    return QStringLiteral("Opptakskøen var uleselig og er satt til side \u2014 nye opptak sikres lokalt igjen.");
}

} // namespace orvane
