/*
 * Splits text into words and renders them as HTML spans that differ only in colour, so revealing a
 * word does not move the others.
 */
#include "WordByWordRun.h"

using namespace Qt::StringLiterals;

QStringList WordByWordRun::words(const QString &text)
{
    return text.split(u' ', Qt::KeepEmptyParts);
}

QString WordByWordRun::richText(const QString &text, int visible, const QColor &color)
{
    const QStringList parts = words(text);
    const QString alpha = QString::number(color.alphaF(), 'f', 3);
    const QString visibleStyle = u"color:rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
    QString html = u"<span style=\"white-space:pre-wrap\">"_s;
    for (int i = 0; i < parts.size(); ++i) {
        // The space sits inside the word's own span, so the pieces joined together restore the
        // text.
        const QString piece = (i > 0 ? u" "_s : QString()) + parts.at(i).toHtmlEscaped();
        const QString style = i < visible ? visibleStyle : u"color:transparent"_s;
        html += u"<span style=\""_s + style + u"\">"_s + piece + u"</span>"_s;
    }
    html += u"</span>"_s;
    return html;
}
