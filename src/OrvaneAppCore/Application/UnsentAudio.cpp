#include "OrvaneAppCore/Application/UnsentAudio.h"

#include <QCoreApplication>

namespace orvane {

using namespace Qt::StringLiterals;

std::int64_t UnsentAudio::minutes() const
{
    if (durationMs <= 0)
        return 0;
    return (durationMs + 59'999) / 60'000;
}

QString UnsentAudio::confirmationText() const
{
    // Under a minute the seconds are told: "1 minutt" for a few seconds
    // claims more audio than there is.
    std::int64_t amount = minutes();
    QString unit = amount == 1 ? QCoreApplication::translate("UnsentAudio", "minutt")
                               : QCoreApplication::translate("UnsentAudio", "minutter");
    if (durationMs < 60'000) {
        amount = durationMs <= 0 ? 0 : (durationMs + 999) / 1000;
        unit = amount == 1 ? QCoreApplication::translate("UnsentAudio", "sekund")
                           : QCoreApplication::translate("UnsentAudio", "sekunder");
    }
    // "opptak" is both singular and plural.
    return QCoreApplication::translate("UnsentAudio", "%1 opptak med til sammen %2 %3 lyd er ikke sendt ennå. Logger du ut "
                                                      "nå, slettes lyden fra denne maskinen og går tapt.")
        .arg(QString::number(recordings), QString::number(amount), unit);
}

UnsentAudio& UnsentAudio::operator+=(const UnsentAudio& other)
{
    recordings += other.recordings;
    chunks += other.chunks;
    durationMs += other.durationMs;
    return *this;
}

} // namespace orvane
