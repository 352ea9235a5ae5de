/*
 * Builds one ICU formatter when the object is made, from a skeleton or from the locale's medium
 * date and short time, and uses it for each later format() call. Date and time are labelled UTC on
 * the way in and written in UTC, so the system's time zone and its clock changes can't shift them.
 * When ICU gives no formatter, the object stays usable and format() falls back to QLocale.
 */
#include "DateSkeleton.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QDateTime>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    // Both sides hold UTF-16, so the length in QChars is the length ICU expects.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

icu::Locale icuLocaleOf(const QLocale &locale)
{
    QString name = locale.name();
    if (name == u"C")
        name = QStringLiteral("en_US_POSIX");
    return icu::Locale(name.toLatin1().constData());
}

// The generator turns the skeleton's fields into a pattern with the locale's own order and
// punctuation. A failure at any step returns null, which leads to the QLocale fallback.
std::unique_ptr<icu::DateFormat> skeletonFormat(const QString &skeleton, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

} // namespace

struct DateSkeleton::Format {
    std::unique_ptr<icu::DateFormat> format;
};

DateSkeleton::DateSkeleton(const QString &skeleton, const QLocale &locale)
    : DateSkeleton(Style::Skeleton, skeleton, locale)
{
}

DateSkeleton DateSkeleton::mediumDateShortTime(const QLocale &locale)
{
    return DateSkeleton(Style::MediumDateShortTime, QString(), locale);
}

DateSkeleton::DateSkeleton(Style style, const QString &skeleton, const QLocale &locale)
    : locale_(locale)
    , style_(style)
{
    const icu::Locale icuLocale = icuLocaleOf(locale);
    std::unique_ptr<icu::DateFormat> format;
    if (style == Style::Skeleton)
        format = skeletonFormat(skeleton, icuLocale);
    else
        format.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                             icuLocale));
    // format_ stays null here, which format() takes as the sign to use QLocale.
    if (!format)
        return;
    // The wall-clock values taken as UTC and written in UTC: they stand as they are.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
    format_ = std::make_unique<Format>(Format{std::move(format)});
}

DateSkeleton::~DateSkeleton() = default;

QString DateSkeleton::format(QDate date, QTime time) const
{
    if (!date.isValid())
        return {};
    if (!format_) {
        // Without ICU's patterns: QLocale's nearest format.
        if (style_ == Style::MediumDateShortTime)
            return locale_.toString(QDateTime(date, time), QLocale::ShortFormat);
        return locale_.toString(date, QLocale::LongFormat);
    }
    // An invalid time is replaced by noon, so a valid date can still be written.
    const QDateTime wallClock(date, time.isValid() ? time : QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    // UDate counts milliseconds since 1970 in UTC, as Qt does here: 2025-03-01 09:30 goes in as
    // 1740821400000 and is written as 9:30.
    format_->format->format(UDate(wallClock.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
