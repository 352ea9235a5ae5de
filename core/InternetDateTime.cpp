/*
 * Matches the text against one strict pattern, then lets QDate and QTime reject values that have
 * the right shape but don't exist. The result keeps the offset it was written with.
 */
#include "InternetDateTime.h"

#include <QRegularExpression>

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):?(\d{2}))$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only digit counts; February 30 or 24:00:00 is turned away by the validity
    // test below.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSecs = 0;
    // No sign was captured when the text ends in Z, so the offset stays 0.
    if (!match.capturedView(8).isEmpty()) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+02:00" gives 7200 and "-0530" gives -19800.
        offsetSecs = (hours * 3600 + minutes * 60) * (match.capturedView(8) == u'-' ? -1 : 1);
    }
    const QDateTime result(date, time, Qt::OffsetFromUTC, offsetSecs);
    return result.isValid() ? std::optional(result) : std::nullopt;
}
