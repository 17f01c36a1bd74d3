#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The days of one month as the calendar lays them out: weeks from Monday,
// only the weeks that hold a day of the month, with blanks (0) before the
// first day and after the last. Qt's own month grid always draws six weeks
// and, for a month that starts on a Monday, a whole week of the month
// before: a week that looked empty.
class CalendarMonth : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Month counted from 1.
    Q_PROPERTY(int year READ year WRITE setYear NOTIFY monthChanged)
    Q_PROPERTY(int month READ month WRITE setMonth NOTIFY monthChanged)
    Q_PROPERTY(QVariantList days READ days NOTIFY monthChanged)
    // yyyymmdd of today, for the mark on today's day.
    Q_PROPERTY(int todayKey READ todayKey WRITE setTodayKey NOTIFY todayKeyChanged)

public:
    explicit CalendarMonth(QObject* parent = nullptr);

    // A multiple of seven: each day of the month in its weekday's column.
    static QList<int> cells(int year, int month);
    static int dayKey(QDate day) { return day.isValid() ? day.year() * 10000 + day.month() * 100 + day.day() : 0; }

    int year() const { return m_year; }
    void setYear(int year);
    int month() const { return m_month; }
    void setMonth(int month);
    QVariantList days() const;
    int todayKey() const { return m_todayKey; }
    void setTodayKey(int key);

Q_SIGNALS:
    void monthChanged();
    void todayKeyChanged();

private:
    int m_year;
    int m_month;
    int m_todayKey;
};

} // namespace orvane
