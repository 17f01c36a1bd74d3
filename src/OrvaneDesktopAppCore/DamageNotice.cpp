/*
 * Builds one notice from up to two sentences: first the settings file's, then the chunk queue's,
 * which DurabilityWarning words.
 */
#include "OrvaneDesktopAppCore/DamageNotice.h"

#include "OrvaneDesktopAppCore/DurabilityWarning.h"

#include <QCoreApplication>
#include <QStringList>

namespace orvane {

std::optional<QString> DamageNotice::text(Settings settings, const std::optional<ChunkQueueDegradation>& queue)
{
    QStringList parts;
    switch (settings) {
    case Settings::intact:
        break;
    case Settings::restoredFromPreviousStart:
        parts.append(QCoreApplication::translate(
            "DamageNotice", "Innstillingsfilen var skadet og er satt til side: innstillingene ble tilbakestilt "
                            "til slik de var ved forrige oppstart."));
        break;
    case Settings::reset:
        parts.append(QCoreApplication::translate(
            "DamageNotice", "Innstillingsfilen var skadet og er satt til side: innstillingene ble tilbakestilt."));
        break;
    }
    if (queue && (queue->kind == ChunkQueueDegradation::Kind::corruptFileQuarantined ||
                  queue->kind == ChunkQueueDegradation::Kind::pendingAudioLost)) {
        // The warning is itself optional, so a matching kind can still add no sentence.
        if (const auto warning = DurabilityWarning::message(queue))
            parts.append(*warning);
    }
    // Intact settings and no queue sentence give no value, which a caller can tell from an empty
    // text.
    if (parts.isEmpty())
        return std::nullopt;
    // The space appears only between two sentences; a single one is returned unchanged.
    return parts.join(QLatin1Char(' '));
}

} // namespace orvane
