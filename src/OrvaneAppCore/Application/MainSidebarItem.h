#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The sections of the main window's sidebar, in their order there.
enum class MainSidebarItem { newNote, notes, routines, sharedWithMe, dictionary, trash };

// The case name, which deep links and stored selections use.
QString rawValue(MainSidebarItem item);
std::optional<MainSidebarItem> mainSidebarItemFromRawValue(const QString& text);

} // namespace orvane
