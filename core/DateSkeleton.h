#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <memory>

// Calendar dates and times of day written in the order and punctuation of a locale: the parts
// QLocale cannot pick by themselves. Made from an ICU skeleton ("EEEE MMMM d", "MMM d", "EEE",
// "EEEE", "jm" for the locale's short time) or as the locale's medium date with its short time
// (mediumDateShortTime()). A date and time are taken as they stand (local wall-clock values),
// so no time zone applies. The C locale counts as en_US_POSIX. Making one costs about a
// millisecond (ICU loads the locale's patterns); keep it for many dates. One object is not for
// two threads at once.
class DateSkeleton final
{
public:
    explicit DateSkeleton(const QString &skeleton, const QLocale &locale = QLocale());
    ~DateSkeleton();
    DateSkeleton(const DateSkeleton &) = delete;
    DateSkeleton &operator=(const DateSkeleton &) = delete;

    // The locale's medium date and short time ("Mar 1, 2025, 9:30 AM" in English).
    static DateSkeleton mediumDateShortTime(const QLocale &locale = QLocale());

    // Empty for an invalid date.
    QString format(QDate date, QTime time = QTime(12, 0)) const;
    QString format(const QDateTime &local) const { return format(local.date(), local.time()); }

private:
    enum class Style { Skeleton, MediumDateShortTime };
    DateSkeleton(Style style, const QString &skeleton, const QLocale &locale);

    QLocale locale_;
    Style style_;
    struct Format;   // the ICU formatter, kept out of this header
    std::unique_ptr<Format> format_;
};
