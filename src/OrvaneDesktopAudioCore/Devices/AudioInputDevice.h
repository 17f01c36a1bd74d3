#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

// One selectable microphone: the sound server's source index, its name
// (stable across restarts, so the choice is remembered by it) and its
// description for people.
struct AudioInputDevice {
    std::uint32_t id = 0;
    QString uid;
    QString name;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

} // namespace orvane
