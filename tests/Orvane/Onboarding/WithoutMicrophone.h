#pragma once

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QString>
#include <QStringList>

namespace orvane::test {

// The test session's virtual microphone unloaded for the length of a test,
// so the sound server offers no input at all; loaded again afterwards with
// the arguments the test session gave it, and made the default again.
class WithoutMicrophone {
public:
    WithoutMicrophone()
    {
        const QStringList modules =
            pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : modules) {
            if (line.contains(QStringLiteral("module-remap-source")) && line.contains(QStringLiteral("source_name=virtual_mic")))
                pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
        }
    }
    ~WithoutMicrophone()
    {
        pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
               QStringLiteral("source_name=virtual_mic"), QStringLiteral("channels=1"), QStringLiteral("channel_map=mono"),
               QStringLiteral("source_properties=device.description=VirtualMic")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
    }
    WithoutMicrophone(const WithoutMicrophone&) = delete;
    WithoutMicrophone& operator=(const WithoutMicrophone&) = delete;
};

} // namespace orvane::test
