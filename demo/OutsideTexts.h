#pragma once

// Texts from outside at their worst, for looking at how the windows draw them: markup that must
// stay text, one line of megabytes, right-to-left, CJK and emoji, a flood of short lines.
#include <QString>

namespace OutsideTexts {

// Markup-looking text, then `bytes` of words on one line.
inline QString longLine(qsizetype bytes, const QString &start = QStringLiteral("<b>Bold?</b> &amp; <img src='x.png'> "))
{
    const QString words = QStringLiteral("the numbers went on, quarter after quarter, ");
    return start + words.repeated(int(bytes / words.size()));
}

// Right-to-left, CJK and emoji, `times` over.
inline QString mixedScripts(int times)
{
    return QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u00B7 "
                          "\u4F60\u597D\uFF0C\u4E16\u754C \u00B7 \U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 \u00B7 ")
        .repeated(times);
}

// `count` short lines.
inline QString manyLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("<i>line</i> %1\n").arg(i);
    return text;
}

} // namespace OutsideTexts
