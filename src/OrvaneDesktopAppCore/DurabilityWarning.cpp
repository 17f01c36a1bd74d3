/*
 * Picks the one warning to show about recordings that are not secured on disk. The live
 * recording's storage is judged first, and each state of it other than working returns its own
 * text. Only when live storage works does the queue's degradation decide, and with no degradation
 * there is no warning. The connection state changes the wording for failing and full storage,
 * because audio that cannot be stored depends on the network.
 */
#include "OrvaneDesktopAppCore/DurabilityWarning.h"

#include <QCoreApplication>

namespace orvane {

namespace {
// Every chunk holds one second of audio.
QString seconds(std::int64_t chunks)
{
    // Only 1 takes the singular: 1 gives "1 sekund", while 0 gives "0 sekunder" and 5 gives "5
    // sekunder".
    return chunks == 1 ? QCoreApplication::translate("DurabilityWarning", "1 sekund")
                       : QCoreApplication::translate("DurabilityWarning", "%1 sekunder").arg(chunks);
}
} // namespace

std::optional<QString> DurabilityWarning::message(const std::optional<ChunkQueueDegradation>& degradation, LiveStorage live,
                                                  bool online)
{
    // Shared by a live store failing while online and by a queue whose storage is unavailable.
    const QString storageUnavailable =
        QCoreApplication::translate("DurabilityWarning", "Opptak sikres ikke lokalt: lagringen er utilgjengelig. "
                                                         "Lyd kan gå tapt hvis nettet faller ut.");
    switch (live) {
    // The only live state that goes on to the queue's own degradation below.
    case LiveStorage::working:
        break;
    case LiveStorage::failing:
        if (online)
            return storageUnavailable;
        return QCoreApplication::translate("DurabilityWarning",
                                           "Opptak sikres ikke lokalt: lagringen er utilgjengelig og nettet er borte. "
                                           "Lyden holdes i minnet til det blir plass på disken eller nettet kommer tilbake.");
    case LiveStorage::pausedFull:
        // Back online the user may resume although the disk is full; offline, space or a
        // connection is needed first.
        if (online) {
            return QCoreApplication::translate("DurabilityWarning",
                                               "Opptaket er satt på pause: lagringen er full. Nettet er tilbake, så du kan "
                                               "fortsette opptaket, men lyd kan gå tapt hvis nettet faller ut igjen.");
        }
        return QCoreApplication::translate("DurabilityWarning",
                                           "Opptaket er satt på pause: lagringen er full og nettet er borte. "
                                           "Frigjør plass på disken eller koble til nettet, og fortsett opptaket.");
    // The audio is already stored here, so the connection does not affect the text.
    case LiveStorage::pausedStoredAgain:
        return QCoreApplication::translate("DurabilityWarning",
                                           "Opptaket er satt på pause: lagringen var full. Nå er det plass igjen, og lyden "
                                           "er sikret \u2014 fortsett opptaket.");
    }
    if (!degradation)
        return std::nullopt;
    switch (degradation->kind) {
    case ChunkQueueDegradation::Kind::keychainUnavailable:
        return QCoreApplication::translate("DurabilityWarning", "Opptak sikres ikke lokalt: nøkkellageret er utilgjengelig. "
                                                                "Lyd kan gå tapt hvis nettet faller ut.");
    case ChunkQueueDegradation::Kind::storageUnavailable:
        return storageUnavailable;
    case ChunkQueueDegradation::Kind::pendingAudioLost:
        // A missing count is shown as 0 seconds.
        return QCoreApplication::translate("DurabilityWarning", "Opptakskøen var skadet \u2014 %1 usendt lyd kunne ikke leses.")
            .arg(seconds(degradation->chunksLost.value_or(0)));
    // Leaves the switch for the final text, which says that new recordings are secured again.
    case ChunkQueueDegradation::Kind::corruptFileQuarantined:
        break;
    }
    return QCoreApplication::translate("DurabilityWarning",
                                       "Opptakskøen var uleselig og er satt til side \u2014 nye opptak sikres lokalt igjen.");
}

} // namespace orvane
