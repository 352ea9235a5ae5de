#include "CodePoints.h"

#include <QChar>

namespace CodePoints {

char32_t before(QStringView text, qsizetype end, qsizetype *length)
{
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[end - 2], c);
    }
    *length = 1;
    return c.unicode();
}

QString upperCased(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1).toUpper(); }

} // namespace CodePoints
