#pragma once

#include <QString>

#include <array>

namespace orvane {

// The steps shown after the user stops a recording.
enum class PostStopStep { sendingTail, preservedTail, transcribing, makingNote, done, transcriptionFailed, noteFailed };

inline constexpr std::array<PostStopStep, 7> allPostStopSteps{
    PostStopStep::sendingTail, PostStopStep::preservedTail,       PostStopStep::transcribing, PostStopStep::makingNote,
    PostStopStep::done,        PostStopStep::transcriptionFailed, PostStopStep::noteFailed};

QString label(PostStopStep step);
// What a stopped recording reads while the server still reports it running
// or paused: "Lagrer".
QString postStopFallbackLabel();

} // namespace orvane
