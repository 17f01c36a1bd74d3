#pragma once

namespace orvane {

// How a session state is shown; the views choose colour and symbol from it.
enum class Tone { live, waiting, done, failed, muted };

} // namespace orvane
