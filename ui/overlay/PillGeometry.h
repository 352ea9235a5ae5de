#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The overlay pill's numbers: its widths, where its texts go and where it sits on the screen.
// Pure functions; the fonts are reached only through a measuring function, so tests can inject
// their own widths.
namespace PillGeometry {

inline constexpr qreal height = 34;
inline constexpr qreal baseWidth = 98;        // the status dot and "0.00s"
inline constexpr qreal labelPadding = 15;     // added to the pill per shown label
inline constexpr qreal topMargin = 48;        // from the top of the primary screen
inline constexpr qreal itemsStart = 32.5;     // first text right of the dot
inline constexpr qreal expandExtra = 75;      // widening for "tap to stop"
inline constexpr qreal expandedMinimum = 180;
inline constexpr qreal progressPadding = 48.5; // 32.5 before the text, 16 after it
inline constexpr int expandAfterMs = 3000;

// The three fonts of the pill: labels (and the compact status text), the status text, and
// the "tap to stop" hint.
enum class Font { Label, Status, Hint };

// The pill's fonts, made once: the kit's typeface (labels 11 px semibold, status 14 px medium,
// hint 10 px regular) or the system font when the typeface is missing.
QFont font(Font which);

// Width of `text` in `font`.
using Measure = std::function<qreal(const QString &text, Font font)>;

// The measuring function of the real fonts (those of pillFont()).
Measure fontMeasure();

// Width rules. Labels are measured in the label font.
qreal recordingWidth(const QString &appName, bool replacing, bool offline, const QString &langCode,
                     const Measure &measure);
qreal warmUpWidth(const QString &appName, bool replacing, const Measure &measure);
qreal meetingWidth(const Measure &measure);
qreal savingMeetingWidth(const Measure &measure);
qreal notRecordingMeetingWidth(const Measure &measure);
qreal commandModeExtra(const Measure &measure);
qreal chunkProgressWidth(const QString &progressText, const Measure &measure);
qreal expandedWidth(qreal pillWidth);

// The language label: the configured code unless it is "auto" or "en".
QString languageLabel(const QString &configuredLanguage);

// "3.47s" for 3.47 seconds; "62:05" for 3725 seconds of meeting.
QString secondsText(qreal seconds);
QString meetingText(qreal elapsedSeconds);
// What the meeting pill says while the program saves the meeting before it ends.
QString savingMeetingText();
// What it says while the meeting records nothing (its sound server is gone).
QString notRecordingMeetingText();
QString chunkProgressText(int current, int total);

// The window's rectangle for a pill of `width`: horizontally centred on `screen` and its top
// edge 48 px below the screen's top. The screen's origin counts, so a primary screen that is
// not the leftmost or topmost one of the desktop still gets the pill.
QRect pillRect(const QRect &screen, qreal width);

// The answer card: 400 wide, its height from the height of its text, top edge where the pill's is.
inline constexpr qreal cardWidth = 400;
inline constexpr qreal cardTextWidth = 356;
inline constexpr qreal cardTextMaxHeight = 800;
qreal cardHeight(qreal textHeight);
QRect cardRect(const QRect &screen, qreal textHeight);

// What the pill shows; the view's display fields.
struct Content {
    QString displayText = QStringLiteral("0.00s");
    bool useCompactDisplayFont = false;
    bool showCancel = false;
    QString appLabel;
    bool isOffline = false;
    bool isReplacing = false;
    bool isCommandMode = false;
    QString langCode;
};

// Where each text and separator of the pill goes, left to right.
struct Layout {
    enum class Role { AI, App, Replace, Offline, Language, Status, Hint };
    struct Text {
        Role role;
        QString text;
        Font font;
        qreal x;
        qreal width;
    };
    QList<Text> texts;
    QList<qreal> separators;           // centres of the separator dots
    std::optional<qreal> dividerX;     // left edge of the cancel divider
};

Layout layout(const Content &content, const Measure &measure);

} // namespace PillGeometry
