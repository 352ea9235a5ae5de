/*
 * Turns elapsed seconds into one frame of a looping typing demo, and finds an application's icon
 * name through its desktop entry. Frames keep no state between calls: at() derives the cycle and
 * the position within it from the time alone, so calls may come in any order. The cycle number
 * then selects a row of the table, whose sentence is cut to the graphemes due by that moment.
 */
#include "WelcomeDemo.h"

#include "Graphemes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>

using namespace Qt::StringLiterals;

namespace WelcomeDemo {

const QList<Entry> &entries()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Row order is playing order.
    static const QList<Entry> table = {
        {u"Hey can we move standup to 3?"_s, u"Slack"_s, u"slack"_s, u"number.square.fill"_s, QColor::fromRgbF(0.44f, 0.19f, 0.56f)},
        {u"// TODO: refactor auth middleware"_s, u"VS Code"_s, u"code"_s, u"chevron.left.forwardslash.chevron.right"_s, QColor::fromRgbF(0.2f, 0.6f, 0.86f)},
        {u"I'll have the contract ready by Friday"_s, u"Gmail"_s, u"google-chrome"_s, u"envelope.fill"_s, QColor::fromRgbF(0.86f, 0.26f, 0.22f)},
        {u"Pick up eggs, milk, and avocados"_s, u"Signal"_s, u"signal-desktop"_s, u"message.fill"_s, QColor::fromRgbF(0.2f, 0.78f, 0.35f)},
        {u"Meeting notes from sprint review"_s, u"Notion"_s, u"notion-app"_s, u"doc.text.fill"_s, QColor::fromRgbF(0.2f, 0.2f, 0.2f)},
        {u"Patient presents with chest pain"_s, u"Notes"_s, u"org.gnome.Notes"_s, u"note.text"_s, QColor::fromRgbF(0.95f, 0.77f, 0.25f)},
        {u"The defendant filed a motion to dismiss"_s, u"Google Docs"_s, u"google-chrome"_s, u"doc.text.fill"_s, QColor::fromRgbF(0.26f, 0.52f, 0.96f)},
        {u"git commit -m fix login redirect"_s, u"Terminal"_s, u"org.gnome.Terminal"_s, u"terminal.fill"_s, QColor::fromRgbF(0.3f, 0.3f, 0.3f)},
    };
    return table;
}

Frame at(double seconds)
{
    Frame frame;
    // Negative time counts as 0, and so does NaN, because std::max keeps its first argument when
    // the comparison is false.
    double t = std::max(0.0, seconds);
    bool first = true;
    if (t + 1e-9 >= firstCycleSeconds) {
        t -= firstCycleSeconds;
        const double later = std::floor((t + 1e-9) / laterCycleSeconds);
        // Example: 10 s less 3.6 leaves 6.4, which holds one whole later cycle, so this is cycle
        // 2, 1.8 s in, just as typing starts.
        frame.cycle = 1 + int(later);
        t -= later * laterCycleSeconds;
        first = false;
    }
    // Times are sums of decimal fractions: a nanosecond's allowance keeps an event on its
    // boundary instead of a rounding error before it.
    t += 1e-9;
    const double listenAt = first ? 0.0 : 0.3;
    const double typeAt = first ? 0.8 : 1.8;
    // The 2.5 s hold 125 ticks, more than any sentence in the table needs; the complete sentence
    // stands for the remainder.
    const double clearAt = typeAt + 2.5;
    if (t < listenAt) {
        frame.phase = Phase::Idle;
    } else if (t < typeAt) {
        frame.phase = Phase::Listening;
    } else if (t < clearAt) {
        frame.phase = Phase::Typing;
        frame.showText = true;
        const Entry &entry = entries()[frame.cycle % entries().size()];
        const int total = int(Graphemes::characterCount(entry.sentence));
        // One grapheme per tick, the first tick 20 ms after typing starts.
        const int ticks = int(std::floor((t - typeAt) / typingIntervalSeconds + 1e-6));
        // 0.1 s into typing gives 5 ticks, so 5 graphemes; the cap holds once the sentence is
        // complete.
        frame.revealedCharacters = std::min(total, ticks);
        frame.caretVisible = frame.revealedCharacters < total;
    } else {
        // Cleared, the waveform still, until the next cycle starts.
        frame.phase = Phase::Typing;
    }
    return frame;
}

QString desktopIcon(const QString &desktopId)
{
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + u".desktop"_s);
    QFile entry(file);
    if (file.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&entry);
    bool inMain = false;
    // A desktop entry is small; a line cap keeps a broken file from costing more.
    for (int lines = 0; !in.atEnd() && lines < 2000; ++lines) {
        const QString line = in.readLine().trimmed();
        // Each group header switches the flag, so an Icon key in another group, such as a desktop
        // action's, is not taken.
        if (line.startsWith(u'['))
            inMain = line == u"[Desktop Entry]";
        else if (inMain && line.startsWith(u"Icon="))
            return line.mid(5).trimmed();
    }
    // Also reached when the main group has no Icon line; sceneIcon() then keeps a null image and
    // the symbol is drawn.
    return {};
}

} // namespace WelcomeDemo
