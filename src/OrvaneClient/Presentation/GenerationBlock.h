#pragma once

#include <QString>

#include <optional>

namespace orvane {

struct SessionListItem;

// Why notes cannot be made for a session now.
struct GenerationBlock {
    // Norwegian, shown to the user.
    QString reason;
    // True when waiting will not help.
    bool isTerminal = false;

    static GenerationBlock waiting(QString reason) { return {std::move(reason), false}; }
    static GenerationBlock terminal(QString reason) { return {std::move(reason), true}; }

    // None when a note can be made for the session now; decided by the
    // primary input when the row has one, else by the session status.
    static std::optional<GenerationBlock> forSession(const SessionListItem& session);

    friend bool operator==(const GenerationBlock&, const GenerationBlock&) = default;
};

} // namespace orvane
