#include "OutsideText.h"

QString OutsideText::line(const QString &text)
{
    const QStringView shown = TextBlocks::head(text, lineLimits);
    if (shown.size() == text.size())
        return text;
    return shown.toString() + u'\u2026';
}

QString OutsideText::head(const QString &text)
{
    QStringView shown = TextBlocks::head(text, inPlaceLimits);
    if (shown.size() == text.size())
        return text;
    // Cut after a line break: the break would only draw an empty line above "Show all".
    if (shown.endsWith(u'\n'))
        shown.chop(1);
    return shown.toString();
}
