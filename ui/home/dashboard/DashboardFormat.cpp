/*
 * Turns the dashboard's numbers, dates and names into the texts and bar sizes it shows. The
 * functions keep no state: time and, where it matters, locale come in as arguments, so the same
 * input gives the same text within one time zone.
 */
#include "DashboardFormat.h"

#include "DateSkeleton.h"
#include "InternetDateTime.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DashboardFormat {

QString formatMinutes(double minutes)
{
    // std::llround rounds halves away from zero; out-of-range or NaN inputs count as 0.
    const qint64 n = std::isfinite(minutes) && std::fabs(minutes) < 9.0e15 ? std::llround(minutes) : 0;
    // The form is chosen after rounding: 59.4 gives "59 min", 59.5 becomes 60 and gives "1h 0m",
    // and 125.4 gives "2h 5m".
    if (n > 59)
        return QStringLiteral("%1h %2m").arg(n / 60).arg(n % 60);
    return QStringLiteral("%1 min").arg(n);
}

double weekWPM(qint64 words, double seconds)
{
    // Written as a negation so that NaN is caught along with zero and negative durations.
    if (!(seconds > 0))
        return 0;
    // 250 words in 110 seconds give 136.36, cut to 136. A tiny duration can push the quotient to
    // infinity, which then counts as 0.
    const double wpm = double(words) / seconds * 60.0;
    return std::isfinite(wpm) ? std::trunc(wpm) : 0;
}

QString greeting(int hour, const QString &userName)
{
    const QString salutation = hour < 12 ? QStringLiteral("Good morning")
                             : hour < 17 ? QStringLiteral("Good afternoon")
                                         : QStringLiteral("Good evening");
    // Skipping empty parts keeps leading or doubled spaces from yielding an empty name; a name of
    // spaces alone leaves the bare salutation.
    const QStringList pieces = userName.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return salutation;
    return salutation + QStringLiteral(", ") + pieces.first();
}

QString weekSubtitle(qint64 words, double wpm, const QLocale &locale)
{
    // The word count decides, not the speed: words without recorded seconds still get the figures,
    // with "0 wpm".
    if (words == 0)
        return QStringLiteral("Hold the key and talk to get started");
    // Every digit of the whole number, as the History's figures show it: no 64-bit wrap.
    return locale.toString(words) + QStringLiteral(" words · ") + QString::number(wpm, 'f', 0)
           + QStringLiteral(" wpm average");
}

QString dictationsText(qint64 sessions)
{
    return sessions == 1 ? QStringLiteral("1 dictation") : QString::number(sessions) + QStringLiteral(" dictations");
}

QString daysText(qint64 days)
{
    return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
}

std::vector<Bar> weekBars(const std::vector<Stats::Day> &days, const QLocale &locale)
{
    // Starting at 1 keeps the division below valid when no day has words.
    qint64 scale = 1;
    for (const Stats::Day &day : days)
        scale = std::max(scale, day.words);
    const DateSkeleton weekday(QStringLiteral("EEEE"), locale);
    const DateSkeleton shortWeekday(QStringLiteral("EEE"), locale);
    std::vector<Bar> bars;
    bars.reserve(days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        const Stats::Day &day = days[i];
        Bar bar;
        bar.today = i + 1 == days.size();
        // With a scale of 400, a day of 100 words is 24 high; one of 5 words would be 1.2 and is
        // raised to 3, so it stays visible.
        bar.height = std::max(double(day.words) * 96.0 / double(scale), 3.0);
        // Today is tested first, so today's bar keeps its own fill even without words.
        bar.fill = bar.today ? Bar::Fill::Today : day.words > 0 ? Bar::Fill::Active : Bar::Fill::Empty;
        if (bar.today && day.words >= 1)
            bar.count = locale.toString(day.words);
        const QDate date = day.date.date();
        bar.dayLabel = shortWeekday.format(date);
        bar.tooltip = weekday.format(date) + QStringLiteral(": ") + locale.toString(day.words) + QStringLiteral(" words");
        bars.push_back(std::move(bar));
    }
    return bars;
}

QString recentTimeText(const QString &ts, const QDateTime &now, const QLocale &locale)
{
    const std::optional<QDateTime> moment = parseInternetDateTime(ts);
    if (!moment)
        return {};
    // Both sides are compared in local time: a moment stored as 23:30 UTC belongs to the next day,
    // at 01:30, where the clock is two hours ahead.
    const QDateTime local = moment->toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return DateSkeleton(QStringLiteral("jm"), locale).format(local);
    return DateSkeleton(QStringLiteral("MMM d"), locale).format(local.date());
}

QString headerDate(const QDateTime &now, const QLocale &locale)
{
    return DateSkeleton(QStringLiteral("EEEE MMMM d"), locale).format(now.toLocalTime().date());
}

} // namespace DashboardFormat
