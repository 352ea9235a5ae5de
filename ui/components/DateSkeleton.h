#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <memory>

// Calendar dates written from an ICU skeleton ("EEEE MMMM d", "MMM d", "EEE", "EEEE") in the
// order and punctuation of a locale: the parts QLocale cannot pick by themselves. A date is
// taken as it stands (a local day), so no time zone applies. The C locale counts as
// en_US_POSIX. Making one costs about a millisecond (ICU loads the locale's patterns); keep it
// for many dates. One object is not for two threads at once.
class DateSkeleton final
{
public:
    explicit DateSkeleton(const QString &skeleton, const QLocale &locale = QLocale());
    ~DateSkeleton();
    DateSkeleton(const DateSkeleton &) = delete;
    DateSkeleton &operator=(const DateSkeleton &) = delete;

    // Empty for an invalid date.
    QString format(QDate date) const;

private:
    QLocale locale_;
    struct Format;   // the ICU formatter, kept out of this header
    std::unique_ptr<Format> format_;
};
