/*
 * Works out the pill's and the card's sizes, positions and texts from plain values. The width
 * functions start from baseWidth and add room for what will be shown; pillRect() turns the result
 * into a window rectangle, while layout() separately places the same texts inside it. The two
 * sides do not check each other, so a label added to layout() needs its width added in the
 * matching width function, measured with the same font and the same spelling. No state is kept
 * beyond the cached fonts and their metrics.
 */
#include "PillGeometry.h"

#include "WarmFonts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace PillGeometry {

// The statics are made at the first call, which must come after the application object exists, as
// QFont needs it.
QFont font(Font which)
{
    // warmNSFont falls back to the system font of the same size when the typeface is missing.
    static const QFont label = WarmFonts::warmNSFont(11, QFont::DemiBold);
    static const QFont status = WarmFonts::warmNSFont(14, QFont::Medium);
    static const QFont hint = WarmFonts::warmNSFont(10, QFont::Normal);
    switch (which) {
    case Font::Label:
        return label;
    case Font::Status:
        return status;
    case Font::Hint:
        return hint;
    }
    return status;
}

// The returned function captures nothing; its metrics are statics, built at the first measurement
// and shared by every copy, so measuring at each paint stays cheap.
Measure fontMeasure()
{
    return [](const QString &text, Font which) {
        static const QFontMetricsF label(font(Font::Label));
        static const QFontMetricsF status(font(Font::Status));
        static const QFontMetricsF hint(font(Font::Hint));
        const QFontMetricsF &metrics = which == Font::Label ? label : which == Font::Status ? status : hint;
        return metrics.horizontalAdvance(text);
    };
}

namespace {

// A text 40 wide adds 55 to the pill, while layout() moves the next item on by 52: the text and 6
// px on either side of the separator dot.
qreal labelWidth(const QString &text, const Measure &measure)
{
    return measure(text, Font::Label) + labelPadding;
}

} // namespace

// With an application label 40 wide and "Replace" 45 wide the result is 98 + 55 + 60 = 213. The
// language code is measured in upper case because layout() draws it so. The "AI" label is not
// counted here; commandModeExtra() gives its share.
qreal recordingWidth(const QString &appName, bool replacing, bool offline, const QString &langCode,
                     const Measure &measure)
{
    qreal width = baseWidth;
    if (!appName.isEmpty())
        width += labelWidth(appName, measure);
    if (replacing)
        width += labelWidth(QStringLiteral("Replace"), measure);
    if (offline)
        width += labelWidth(QStringLiteral("Offline Mode"), measure);
    if (!langCode.isEmpty())
        width += labelWidth(langCode.toUpper(), measure);
    return width;
}

// The base width already holds "0.00s", so only the excess of the longer text is added: 62 against
// 38 adds 24. The lower bound of 0 keeps a narrower text from shrinking the pill. Offline and
// language labels get no room here.
qreal warmUpWidth(const QString &appName, bool replacing, const Measure &measure)
{
    qreal width = baseWidth;
    if (!appName.isEmpty())
        width += labelWidth(appName, measure);
    if (replacing)
        width += labelWidth(QStringLiteral("Replace"), measure);
    // "Warming up" is drawn in the compact (label) font in place of "0.00s".
    width += std::max<qreal>(0, measure(QStringLiteral("Warming up"), Font::Label)
                                    - measure(QStringLiteral("0.00s"), Font::Status));
    return width;
}

// The running time gets no extra room; it uses the space that the base width keeps for the status
// text.
qreal meetingWidth(const Measure &measure)
{
    return baseWidth + labelWidth(QStringLiteral("Meeting"), measure);
}

qreal savingMeetingWidth(const Measure &measure)
{
    // The text is drawn in the compact (label) font in place of the meeting's time.
    return meetingWidth(measure)
        + std::max<qreal>(0, measure(savingMeetingText(), Font::Label) - measure(QStringLiteral("0:00"), Font::Status));
}

// If "Meeting" makes the pill 158 wide, and this text measures 70 against 30 for "0:00", the
// result is 198.
qreal notRecordingMeetingWidth(const Measure &measure)
{
    return meetingWidth(measure)
        + std::max<qreal>(0, measure(notRecordingMeetingText(), Font::Label) - measure(QStringLiteral("0:00"), Font::Status));
}

qreal commandModeExtra(const Measure &measure)
{
    return labelWidth(QStringLiteral("AI"), measure);
}

qreal chunkProgressWidth(const QString &progressText, const Measure &measure)
{
    // The padding covers only the dot side and the right margin, so there is no room for labels
    // beside the progress text. Texts up to 49.5 wide keep the base width.
    return std::max(measure(progressText, Font::Status) + progressPadding, baseWidth);
}

qreal expandedWidth(qreal pillWidth)
{
    // A 98 wide pill would reach 173 and is raised to 180; one of 158 becomes 233. Pass the width
    // before expansion, since a second call on the result would widen it again.
    return std::max(pillWidth + expandExtra, expandedMinimum);
}

QString languageLabel(const QString &configuredLanguage)
{
    // The comparison is exact and case-sensitive, so "en-US" would be shown. An empty setting
    // comes back empty, which means no label.
    if (configuredLanguage == u"auto" || configuredLanguage == u"en")
        return {};
    return configuredLanguage;
}

QString secondsText(qreal seconds)
{
    return QString::asprintf("%.2fs", seconds);
}

QString meetingText(qreal elapsedSeconds)
{
    // Converting NaN or infinity to an integer is undefined, so those count as 0. Fractions are
    // cut, not rounded: 59.9 seconds still show 0:59.
    const long long s = std::isfinite(elapsedSeconds) ? static_cast<long long>(elapsedSeconds) : 0;
    return QString::asprintf("%lld:%02lld", s / 60, s - 60 * (s / 60));
}

QString savingMeetingText()
{
    return QStringLiteral("Saving\u2026");
}

QString notRecordingMeetingText()
{
    return QStringLiteral("Not recording");
}

QString chunkProgressText(int current, int total)
{
    return QStringLiteral("Transcribing %1/%2...").arg(current).arg(total);
}

QRect pillRect(const QRect &screen, qreal width)
{
    // The width is rounded up so that a fractional pill fits in whole pixels, while the centring
    // uses the exact width: 213.4 on a 1920 wide screen gives a width of 214 at x = 853.
    const int w = static_cast<int>(std::ceil(width));
    const int x = screen.x() + static_cast<int>(std::lround((screen.width() - width) / 2));
    const int y = screen.y() + static_cast<int>(topMargin);
    return QRect(x, y, w, static_cast<int>(height));
}

qreal cardHeight(qreal textHeight)
{
    // 120 is added for what surrounds the text, and the sum is held between 120 and 480. A text
    // 100 high gives 220; from 360 on the card stops growing.
    return std::min(std::max(textHeight + 120, qreal(120)), qreal(480));
}

QRect cardRect(const QRect &screen, qreal textHeight)
{
    const int h = static_cast<int>(std::ceil(cardHeight(textHeight)));
    const int x = screen.x() + static_cast<int>(std::lround((screen.width() - cardWidth) / 2));
    return QRect(x, screen.y() + static_cast<int>(topMargin), static_cast<int>(cardWidth), h);
}

// Walks a cursor x from left to right: the "AI" and application labels, the badges, the status
// text, then the hint. The order of the calls is the order on screen.
Layout layout(const Content &content, const Measure &measure)
{
    using Role = Layout::Role;
    Layout result;
    qreal x = itemsStart;
    // Records a text at the cursor without moving it; the caller advances x by the returned width
    // plus the gap it wants.
    const auto place = [&](Role role, const QString &text, Font font) {
        const qreal width = measure(text, font);
        result.texts.append({role, text, font, x, width});
        return width;
    };
    // A label, then a separator dot 6 px after it, then 6 px more.
    const auto label = [&](Role role, const QString &text) {
        x += place(role, text, Font::Label) + 6;
        result.separators.append(x);
        x += 6;
    };

    bool leading = false;
    if (content.isCommandMode) {
        label(Role::AI, QStringLiteral("AI"));
        leading = true;
    }
    if (!content.appLabel.isEmpty()) {
        label(Role::App, content.appLabel);
        leading = true;
    }
    struct Badge { bool shown; Role role; QString text; };
    const Badge badges[] = {
        {content.isReplacing, Role::Replace, QStringLiteral("Replace")},
        {content.isOffline, Role::Offline, QStringLiteral("Offline Mode")},
        {!content.langCode.isEmpty(), Role::Language, content.langCode.toUpper()},
    };
    bool firstBadge = true;
    for (const Badge &badge : badges) {
        if (!badge.shown)
            continue;
        // Badges without a leading label get one dot in front, so dots never double.
        if (firstBadge && !leading) {
            // With "Replace" 45 wide and no leading label, this dot sits at 32.5, the text at
            // 38.5, the next dot at 89.5 and the status text at 95.5.
            result.separators.append(x);
            x += 6;
        }
        firstBadge = false;
        label(badge.role, badge.text);
    }

    const qreal statusWidth = place(Role::Status, content.displayText,
                                    content.useCompactDisplayFont ? Font::Label : Font::Status);
    if (content.showCancel) {
        // The divider has 8 px on either side. A status text 38 wide at 32.5 puts it at 78.5 and
        // the hint at 86.5. Without the hint dividerX stays unset, and no divider is drawn.
        x += statusWidth + 8;
        result.dividerX = x;
        x += 8;
        place(Role::Hint, QStringLiteral("tap to stop"), Font::Hint);
    }
    return result;
}

} // namespace PillGeometry
