/*
 * Puts the organisation's list stores together for tests and lets GoogleTest print ListLoadState
 * and QString values readably when a check fails.
 */
#pragma once

#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"

#include "OrvaneClient/Presentation/ListLoadState.h"

#include <QStringList>

#include <ostream>
#include <string>

namespace orvane {
// GoogleTest finds PrintTo through the argument's namespace, so this one has to stand in orvane
// and the QString one in the global namespace.
inline void PrintTo(const ListLoadState& state, std::ostream* out)
{
    *out << "{rows " << state.rowCount << ", loaded " << state.hasEverLoaded << ", error "
         << (state.errorMessage ? state.errorMessage->toStdString() : std::string("none")) << "}";
}
} // namespace orvane

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orvane::test {

// The three list stores of the organisation over one client, writing their
// log lines into one list.
struct StoreBundle {
    // The log callbacks capture this, so a bundle must stay where it was built.
    explicit StoreBundle(DravikClient& client, RoutinesStore::PinnedRoutinesFor pinnedRoutines = {})
        : templates(client, [this](const QString& line) { log << line; }),
          routines(
              client, [this](const QString& line) { log << line; }, std::move(pinnedRoutines)),
          dictionary(client)
    {
    }

    // Declared before the stores, so it exists before they can log and outlives them.
    QStringList log;
    TemplatesStore templates;
    RoutinesStore routines;
    DictionaryStore dictionary;
};

} // namespace orvane::test
