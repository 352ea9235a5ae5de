/*
 * Builds one ICU formatter from a skeleton and a locale, then reuses it for each date. If an ICU
 * step in the constructor fails, format_ stays null and format() falls back to the locale's long
 * date from Qt.
 */
#include "DateSkeleton.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QDateTime>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace

struct DateSkeleton::Format {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateSkeleton::DateSkeleton(const QString &skeleton, const QLocale &locale) : locale_(locale)
{
    QString name = locale.name();
    if (name == u"C")
        name = QStringLiteral("en_US_POSIX");
    const icu::Locale icuLocale(name.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator)
        return;
    // The skeleton only names the fields; the locale decides their order, so "MMM d" becomes "d
    // MMM" in British English.
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return;
    // The wall-clock values taken as UTC and written in UTC: they stand as they are.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
    format_ = std::make_unique<Format>(Format{std::move(format)});
}

// Defined here, where Format is complete, because unique_ptr needs the full type to delete it.
DateSkeleton::~DateSkeleton() = default;

QString DateSkeleton::format(QDate date, QTime time) const
{
    if (!date.isValid())
        return {};
    if (!format_)
        return locale_.toString(date, QLocale::LongFormat);
    // UTC here matches the formatter's zone, so the day cannot shift; an invalid time becomes
    // noon.
    const QDateTime wallClock(date, time.isValid() ? time : QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    format_->format->format(UDate(wallClock.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
