#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

struct SessionPresentation;

// What a notes-list row shows beside its title.
struct SessionRowDecision {
    enum class Kind {
        // The ready count out of the total.
        fraction,
        // A status badge worded by the vocabulary; no state reads "Ukjent".
        badge,
        // No badge: the row's ordinary subtitle.
        subtitle,
    };

    Kind kind = Kind::subtitle;
    qint64 ready = 0;
    qint64 total = 0;
    std::optional<PresentationState> state;

    static SessionRowDecision fraction(qint64 ready, qint64 total) { return {Kind::fraction, ready, total, std::nullopt}; }
    static SessionRowDecision badge(std::optional<PresentationState> state) { return {Kind::badge, 0, 0, state}; }
    static SessionRowDecision subtitle() { return {}; }

    // Two notes or more always show their fraction, whatever the state.
    static SessionRowDecision forRow(const SessionPresentation& presentation);
    // "1 av 3 klare".
    static QString fractionLabel(qint64 ready, qint64 total);

    friend bool operator==(const SessionRowDecision&, const SessionRowDecision&) = default;
};

} // namespace orvane
