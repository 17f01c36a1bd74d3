/*
 * Computes the day grid from the year and month on each read of days(), so nothing cached can go
 * stale. A change of year and one of month each emit monthChanged.
 */
#include "Forms/CalendarMonth.h"

namespace orvane {

CalendarMonth::CalendarMonth(QObject* parent)
    : QObject(parent),
      m_year(QDate::currentDate().year()),
      m_month(QDate::currentDate().month()),
      m_todayKey(dayKey(QDate::currentDate()))
{
}

QList<int> CalendarMonth::cells(int year, int month)
{
    const QDate first(year, month, 1);
    // A month such as 13 gives an empty grid.
    if (!first.isValid())
        return {};
    // Monday is 1 and gets no blanks. A 31-day month starting on Sunday gets 6, making 37 cells,
    // padded below to 42.
    QList<int> cells(first.dayOfWeek() - 1, 0);
    for (int day = 1; day <= first.daysInMonth(); ++day)
        cells.append(day);
    while (cells.size() % 7 != 0)
        cells.append(0);
    return cells;
}

void CalendarMonth::setYear(int year)
{
    if (year == m_year)
        return;
    m_year = year;
    Q_EMIT monthChanged();
}

void CalendarMonth::setMonth(int month)
{
    if (month == m_month)
        return;
    m_month = month;
    Q_EMIT monthChanged();
}

QVariantList CalendarMonth::days() const
{
    QVariantList days;
    for (const int day : cells(m_year, m_month))
        days.append(day);
    return days;
}

void CalendarMonth::setTodayKey(int key)
{
    if (key == m_todayKey)
        return;
    m_todayKey = key;
    Q_EMIT todayKeyChanged();
}

} // namespace orvane
