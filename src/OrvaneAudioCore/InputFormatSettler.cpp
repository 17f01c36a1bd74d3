/*
 * Polls an audio input through the clock, read and sleep functions the caller passes in, and
 * returns the first usable format or throws when time runs out.
 */
#include "OrvaneAudioCore/InputFormatSettler.h"

namespace orvane {

namespace {
// A NaN rate fails the comparison and so counts as invalid.
bool isValid(const InputFormatSettler::Reading& reading)
{
    return reading.sampleRate > 0 && reading.channelCount != 0;
}
} // namespace

QString InputFormatSettler::NotSettledError::description() const
{
    return QStringLiteral("input format did not settle (last: %1 Hz, %2 channels)")
        .arg(QString::number(lastSampleRate), QString::number(lastChannelCount));
}

InputFormatSettler::Reading InputFormatSettler::settle(double timeout, double pollInterval, const std::function<double()>& now,
                                                       const std::function<Reading()>& read,
                                                       const std::function<void(double)>& sleep)
{
    const double start = now();
    Reading reading = read();
    if (isValid(reading))
        return reading;
    const double deadline = start + timeout;
    for (;;) {
        // With timeout 1.0 and interval 0.3, instant invalid reads occur at 0, 0.3, 0.6, 0.9 and
        // 1.2, then this throws. A zero timeout throws without sleeping.
        if (!(now() < deadline))
            throw NotSettledError(reading.sampleRate, reading.channelCount);
        sleep(pollInterval);
        reading = read();
        if (isValid(reading))
            return reading;
    }
}

} // namespace orvane
