#pragma once

namespace orvane {

// Where the live recording belongs in the application.
enum class RecordingHome { notes };

} // namespace orvane
