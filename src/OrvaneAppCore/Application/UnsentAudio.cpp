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
    const QString minuteWord = minutes() == 1 ? QCoreApplication::translate("UnsentAudio", "minutt")
                                              : QCoreApplication::translate("UnsentAudio", "minutter");
    // "opptak" is both singular and plural.
    return QCoreApplication::translate("UnsentAudio", "%1 opptak med til sammen %2 %3 lyd er ikke sendt ennå. Logger du ut "
                                                      "nå, slettes lyden fra denne maskinen og går tapt.")
        .arg(QString::number(recordings), QString::number(minutes()), minuteWord);
}

UnsentAudio& UnsentAudio::operator+=(const UnsentAudio& other)
{
    recordings += other.recordings;
    chunks += other.chunks;
    durationMs += other.durationMs;
    return *this;
}

} // namespace orvane
