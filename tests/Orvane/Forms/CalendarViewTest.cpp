/*
 * Checks the month calendar twice against one table of three months: first the bare list of cells
 * from CalendarMonth, then the date field drawn in a window. The table's first column and week
 * count are the expected values in both tests, so a new month needs both worked out by hand. The
 * second test goes the way a user does: it opens the calendar from the field, waits for day 1,
 * measures the grid around it, clicks it and reads the date that was reported.
 */
#include "Forms/CalendarMonth.h"

#include "Orvane/NotesList/PaneWindow.h"
#include "support/RunTask.h"
#include "support/ViewShots.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <array>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

struct Month {
    const char* name;
    int year;
    int month;
    // Monday is 0.
    int firstColumn;
    // Rows the month takes once its leading blanks are counted: March 2026 has 6 blanks and 31
    // days, 37 cells, hence 6 weeks.
    int weeks;
};

// A month that starts on a Monday (once shown after a whole empty week), one
// that starts on a Sunday, and one that fills exactly four weeks.
constexpr std::array months{
    Month{"June 2026, from a Monday", 2026, 6, 0, 5},
    Month{"March 2026, from a Sunday", 2026, 3, 6, 6},
    Month{"February 2027, four whole weeks", 2027, 2, 0, 4},
};

} // namespace

TEST(CalendarMonth, HoldsOnlyTheWeeksWithDaysOfTheMonthFromMonday)
{
    for (const Month& m : months) {
        SCOPED_TRACE(m.name);
        const QList<int> cells = CalendarMonth::cells(m.year, m.month);
        ASSERT_EQ(cells.size(), 7 * m.weeks);
        EXPECT_EQ(cells.indexOf(1), m.firstColumn);
        // Blank cells hold 0: June leaves 35 - 30 = 5 of them, March 42 - 31 = 11 and February 28
        // - 28 = 0.
        EXPECT_EQ(cells.count(0), 7 * m.weeks - QDate(m.year, m.month, 1).daysInMonth());
        // The last week holds the month's last day.
        EXPECT_GE(cells.lastIndexOf(QDate(m.year, m.month, 1).daysInMonth()), cells.size() - 7);
    }
}

TEST(CalendarView, TheFirstRowHoldsTheFirstDayAndAClickPicksIt)
{
    for (const Month& m : months) {
        SCOPED_TRACE(m.name);
        PaneWindow window(u"Orvane/Forms/DateField.qml"_s,
                          {{u"fieldName"_s, u"field:dato"_s},
                           {u"label"_s, u"Dato"_s},
                           {u"shownText"_s, QString()},
                           {u"hint"_s, QString()},
                           {u"calendarYear"_s, m.year},
                           {u"calendarMonth"_s, m.month},
                           {u"storedDayKey"_s, 0}},
                          QSize(420, 420));
        ASSERT_EQ(window.failure(), QString());
        QSignalSpy picked(window.root(), SIGNAL(picked(int, int, int)));
        window.click(window.item(u"calendar:field:dato"_s));
        QQuickItem* first = nullptr;
        // The lookup is repeated inside the wait, since the day may not exist, or not be visible,
        // right after the click.
        ASSERT_TRUE(waitUntil([&] { return (first = window.item(u"day:1"_s)) != nullptr && first->isVisible(); }));
        QQuickItem* days = window.item(u"calendarDays"_s);
        ASSERT_TRUE(days);
        const qreal row = first->height() + days->property("spacing").toReal();
        const qreal column = first->width() + days->property("spacing").toReal();
        // No empty week above the first day, and no week below the last.
        EXPECT_EQ(first->y(), 0);
        EXPECT_EQ(first->x(), m.firstColumn * column);
        // There is one gap fewer than there are rows: five weeks stand 5 heights and 4 spacings
        // tall.
        EXPECT_NEAR(days->height(), m.weeks * row - days->property("spacing").toReal(), 0.5);
        if (m.month == 6)
            writeViewShots(window.window(), u"calendar-monday-month"_s, {{u"small"_s, QSize(420, 420)}}, TextLayoutCheck::on);
        window.click(first);
        ASSERT_TRUE(waitUntil([&] { return picked.count() == 1; }));
        EXPECT_EQ(picked.first(), (QVariantList{m.year, m.month, 1}));
    }
}
