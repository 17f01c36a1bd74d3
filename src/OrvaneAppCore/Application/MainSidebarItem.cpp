/*
 * Converts sidebar items to their raw text and back through one table, so the two directions
 * cannot disagree. Matching is exact and case-sensitive: "notes" gives an item, "Notes" gives
 * none. An item missing from the table would yield an empty string, so a new one needs a row.
 */
#include "OrvaneAppCore/Application/MainSidebarItem.h"

#include <array>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
const std::array<std::pair<MainSidebarItem, QString>, 6> rawValues{{
    {MainSidebarItem::newNote, u"newNote"_s},
    {MainSidebarItem::notes, u"notes"_s},
    {MainSidebarItem::routines, u"routines"_s},
    {MainSidebarItem::sharedWithMe, u"sharedWithMe"_s},
    {MainSidebarItem::dictionary, u"dictionary"_s},
    {MainSidebarItem::trash, u"trash"_s},
}};
} // namespace

QString rawValue(MainSidebarItem item)
{
    for (const auto& [candidate, text] : rawValues) {
        if (candidate == item)
            return text;
    }
    return {};
}

std::optional<MainSidebarItem> mainSidebarItemFromRawValue(const QString& text)
{
    for (const auto& [item, raw] : rawValues) {
        if (raw == text)
            return item;
    }
    return std::nullopt;
}

} // namespace orvane
