#pragma once

#include "Stats.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

// The dashboard's texts and figures as pure functions of their inputs, so that each rule has
// one place and one table of tests.
namespace DashboardFormat {

// Minutes rounded half away from zero: "<n> min" up to 59, "<h>h <m>m" from 60 (no days).
QString formatMinutes(double minutes);

// Words per minute over the week, cut toward zero (a whole number, however large a damaged
// statistics file makes it); 0 without recorded seconds.
double weekWPM(qint64 words, double seconds);

// "Good morning" before 12, "Good afternoon" 12 to 16, "Good evening" from 17; followed by
// ", " and the first space-separated piece of `userName` when it has one.
QString greeting(int hour, const QString &userName);

// "1,234 words · 123 wpm average" (the words grouped in `locale`), or the starting hint when
// the week has no words.
QString weekSubtitle(qint64 words, double wpm, const QLocale &locale);

// "1 dictation" / "<n> dictations" and "1 day" / "<n> days", never grouped.
QString dictationsText(qint64 sessions);
QString daysText(qint64 days);

// One bar of the week chart.
struct Bar {
    enum class Fill { Today, Active, Empty };
    double height = 3;       // max(words × 96 ÷ scale, 3)
    Fill fill = Fill::Empty;
    QString count;           // the grouped count over today's bar; empty elsewhere or at 0
    QString dayLabel;        // abbreviated weekday
    QString tooltip;         // "<weekday>: <grouped words> words"
    bool today = false;
};

// The bars of `days`, oldest first, the last being today. The scale is the largest count,
// at least 1.
std::vector<Bar> weekBars(const std::vector<Stats::Day> &days, const QLocale &locale);

// The time column of a recent row: the locale's short time (hours and minutes) on the same local day as `now`, else the
// abbreviated month and day; empty for a text that is not a stored date-time.
QString recentTimeText(const QString &ts, const QDateTime &now, const QLocale &locale);

// The header's date: full weekday, full month and day, without the year.
QString headerDate(const QDateTime &now, const QLocale &locale);

} // namespace DashboardFormat
