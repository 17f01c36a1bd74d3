/*
 * Looks up the bundled icon file for a symbol name in a fixed, sorted table. resourcePath hands
 * the name to find, which searches by halving, and puts the resource root in front of the file it
 * gets back; symbols walks the same table to list the names. The table is constant data built at
 * compile time, so there is no set-up step and no changing state to guard. A new symbol takes one
 * new row in its sorted place, and nothing else in this code changes.
 */
#include "OrvaneDesign/Icons/IconSet.h"

#include <algorithm>
#include <array>

namespace orvane {

namespace {

// One row of the table. Both members are views of UTF-16 string literals, which live as long as
// the program, so rows own no memory and the table can be constexpr. std::to_array takes the row
// count from the initialiser, which leaves no number to update when a row is added.
struct Entry {
    QStringView symbol;
    // Several symbols may share a file, as pause.circle and pause.fill do, so a file can still be
    // needed after one of its symbols is removed.
    QStringView file; // below the theme's root
};

// Sorted by symbol name. The build copies every file named here into the
// module's resources, under the same path.
constexpr auto table = std::to_array<Entry>({
    {u"arrow.clockwise", u"actions/16/view-refresh.svg"},
    {u"arrow.down.circle", u"actions/16/download.svg"},
    {u"arrow.down.circle.fill", u"actions/16/download.svg"},
    {u"arrow.down.to.line", u"actions/16/go-bottom.svg"},
    {u"arrow.right", u"actions/16/go-next.svg"},
    {u"arrow.triangle.2.circlepath", u"actions/16/media-playlist-repeat.svg"},
    {u"bell.badge", u"actions/16/notifications.svg"},
    {u"bolt", u"actions/16/quickopen.svg"},
    {u"book.closed", u"actions/16/contents.svg"},
    {u"books.vertical", u"actions/symbolic/file-catalog-symbolic.svg"},
    {u"building.2", u"actions/16/view-bank.svg"},
    {u"calendar", u"actions/16/view-calendar.svg"},
    {u"character.book.closed", u"actions/16/accessories-dictionary-symbolic.svg"},
    {u"checkmark", u"actions/16/checkmark.svg"},
    {u"checkmark.circle", u"emblems/symbolic/emblem-ok-symbolic.svg"},
    {u"checkmark.circle.fill", u"emblems/16/emblem-success.svg"},
    {u"chevron.backward", u"actions/16/arrow-left.svg"},
    {u"chevron.down", u"actions/16/arrow-down.svg"},
    {u"chevron.left", u"actions/16/arrow-left.svg"},
    {u"chevron.right", u"actions/16/arrow-right.svg"},
    {u"chevron.up", u"actions/16/arrow-up.svg"},
    {u"circle", u"actions/16/draw-circle.svg"},
    {u"circle.dashed", u"actions/16/tool_elliptical_selection.svg"},
    {u"clock", u"actions/16/clock.svg"},
    {u"clock.arrow.circlepath", u"actions/16/view-history.svg"},
    {u"clock.badge.exclamationmark", u"status/symbolic/appointment-missed-symbolic.svg"},
    {u"cloud", u"status/16/cloudstatus.svg"},
    {u"cpu", u"preferences/22/preferences-devices-cpu.svg"},
    {u"doc.badge.plus", u"actions/16/document-new.svg"},
    {u"doc.on.doc", u"actions/16/edit-copy.svg"},
    {u"doc.text", u"actions/16/document-properties.svg"},
    {u"doc.text.magnifyingglass", u"actions/16/document-preview.svg"},
    {u"ellipsis", u"actions/symbolic/view-more-horizontal-symbolic.svg"},
    {u"ellipsis.circle", u"actions/symbolic/view-more-horizontal-symbolic.svg"},
    {u"exclamationmark.circle", u"emblems/16/emblem-important.svg"},
    {u"exclamationmark.triangle", u"emblems/16/emblem-warning.svg"},
    {u"exclamationmark.triangle.fill", u"emblems/16/emblem-warning.svg"},
    {u"externaldrive.badge.exclamationmark", u"devices/symbolic/drive-harddisk-symbolic.svg"},
    {u"folder", u"places/symbolic/folder-symbolic.svg"},
    {u"folder.badge.plus", u"actions/16/folder-new.svg"},
    {u"gearshape", u"actions/16/configure.svg"},
    {u"globe", u"actions/16/globe.svg"},
    {u"info.circle", u"actions/symbolic/help-about-symbolic.svg"},
    {u"iphone", u"devices/16/smartphone.svg"},
    {u"laptopcomputer", u"devices/16/computer-laptop.svg"},
    {u"lightbulb", u"actions/16/games-hint.svg"},
    {u"line.3.horizontal.decrease.circle", u"actions/16/view-filter.svg"},
    {u"line.3.horizontal.decrease.circle.fill", u"actions/16/view-filter.svg"},
    {u"list.clipboard", u"actions/16/edit-paste.svg"},
    {u"lock", u"actions/16/lock.svg"},
    {u"macwindow", u"actions/16/window.svg"},
    {u"magnifyingglass", u"actions/16/edit-find.svg"},
    {u"mic", u"devices/symbolic/audio-input-microphone-symbolic.svg"},
    {u"note.text", u"actions/16/note.svg"},
    {u"paperclip", u"actions/16/mail-attachment.svg"},
    {u"pause.circle", u"actions/16/media-playback-pause.svg"},
    {u"pause.fill", u"actions/16/media-playback-pause.svg"},
    {u"pencil", u"actions/16/document-edit.svg"},
    {u"pencil.line", u"actions/16/edit-rename.svg"},
    {u"person", u"actions/16/im-user.svg"},
    {u"person.2", u"actions/16/system-users.svg"},
    {u"person.2.fill", u"actions/16/system-users.svg"},
    {u"person.crop.circle", u"status/symbolic/avatar-default-symbolic.svg"},
    {u"person.crop.circle.badge.exclamationmark", u"actions/16/im-kick-user.svg"},
    {u"pin", u"actions/16/pin.svg"},
    {u"pin.fill", u"actions/16/window-pin.svg"},
    {u"play.circle", u"actions/16/media-playback-start.svg"},
    {u"play.fill", u"actions/16/media-playback-start.svg"},
    {u"plus", u"actions/16/list-add.svg"},
    {u"plus.circle", u"actions/16/list-add.svg"},
    {u"plus.square.on.square", u"actions/16/edit-duplicate.svg"},
    {u"questionmark.circle", u"emblems/16/emblem-question.svg"},
    {u"record.circle", u"actions/16/media-record.svg"},
    {u"record.circle.fill", u"actions/16/media-record.svg"},
    {u"safari", u"actions/16/compass.svg"},
    {u"sparkles", u"actions/16/tools-wizard.svg"},
    {u"sparkles.rectangle.stack", u"actions/16/quickwizard.svg"},
    {u"speaker.slash", u"status/16/audio-volume-muted.svg"},
    {u"square.and.arrow.down", u"actions/16/document-save.svg"},
    {u"square.and.arrow.up", u"actions/16/document-share.svg"},
    {u"square.and.pencil", u"actions/16/edit-entry.svg"},
    {u"star", u"emblems/16/rating-unrated.svg"},
    {u"star.fill", u"emblems/16/rating.svg"},
    {u"stethoscope", u"actions/16/tools-report-bug.svg"},
    {u"stop.circle", u"actions/16/media-playback-stop.svg"},
    {u"stop.fill", u"actions/16/media-playback-stop.svg"},
    {u"text.bubble", u"actions/16/dialog-messages.svg"},
    {u"text.bubble.fill", u"actions/symbolic/comment-symbolic.svg"},
    {u"trash", u"actions/16/edit-delete.svg"},
    {u"tray", u"places/16/mail-folder-inbox.svg"},
    {u"tray.full", u"places/16/mail-folder-inbox.svg"},
    {u"tray.full.fill", u"places/16/mail-folder-inbox.svg"},
    {u"waveform", u"actions/16/view-media-visualization.svg"},
    {u"waveform.path.ecg", u"actions/16/office-chart-line.svg"},
    {u"wifi.exclamationmark", u"status/22/network-wireless-acquiring.svg"},
    {u"wifi.slash", u"devices/16/network-wireless-disconnected.svg"},
    {u"xmark", u"actions/16/edit-delete-remove.svg"},
    {u"xmark.circle", u"actions/16/window-close.svg"},
    {u"xmark.circle.fill", u"actions/16/window-close.svg"},
});

// Returns the row for a name, or null when there is none. The binary search relies on the rows
// being in ascending order under QStringView's operator<, which compares UTF-16 code units: a dot
// sorts before digits and letters, so book.closed precedes books.vertical. A row out of place
// raises no error here; names that are in the table may then simply not be found.
const Entry* find(QStringView symbol)
{
    // About seven comparisons settle a lookup among the roughly hundred rows.
    const auto it = std::lower_bound(table.begin(), table.end(), symbol,
                                     [](const Entry& entry, QStringView name) { return entry.symbol < name; });
    // lower_bound gives the first row not less than the name, which need not be a match:
    // folder.fill lands on gearshape and is rejected by the comparison. A name after the last row
    // gives end(), which must not be dereferenced, so that test has to come first. The pointer
    // stays valid because the table has static storage.
    return it != table.end() && it->symbol == symbol ? &*it : nullptr;
}

} // namespace

QString IconSet::resourcePath(QStringView symbol)
{
    const Entry* entry = find(symbol);
    // For trash this gives :/OrvaneDesign/icons/actions/16/edit-delete.svg, where :/ is Qt's
    // prefix for compiled-in resources. A miss gives an empty string, not a fallback icon.
    return entry ? QStringLiteral(":/OrvaneDesign/icons/") + entry->file.toString() : QString();
}

QStringList IconSet::symbols()
{
    QStringList names;
    // Reserving the known row count spares the list from growing step by step.
    names.reserve(qsizetype(table.size()));
    for (const Entry& entry : table)
        names << entry.symbol.toString();
    return names;
}

} // namespace orvane
