/*
 * Computes each moving part of the illustration from a time in seconds. loopAt() splits that time
 * into a loop number, which picks the scene, and tau, which drives the envelopes built on ramp();
 * the particles, rings, caret and waveform scale or gate themselves by those envelopes.
 * hotkeyKey() finds a key in the table of rows() and keyRect() gives its place on the canvas, the
 * kind of rectangle particles() and the ring functions work from. The word timings in words() also
 * decide stillFrom(), so a longer sentence shortens the still part.
 */
#include "HeroTimeline.h"

#include "HotkeyInfo.h"
#include "WarmPalette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace HeroTimeline {

const QList<Scene> &scenes()
{
    static const QList<Scene> table = {
        {u"Slack"_s, u"slack"_s, u"number"_s, u"# launch-team"_s, u"Running five minutes late, start without me."_s},
        {u"Mail"_s, u"org.gnome.Evolution"_s, u"envelope.fill"_s, u"To: Tavin · Re: Contract"_s,
         u"Thanks for the quick turnaround, looks great!"_s},
        {u"Notes"_s, u"org.gnome.Notes"_s, u"note.text"_s, u"Launch plan"_s, u"Short video, blog post, and a live demo."_s},
    };
    return table;
}

const QList<QList<Key>> &rows()
{
    static const QList<QList<Key>> table = [] {
        QList<QList<Key>> rows(3);
        rows[0].append({u"caps lock"_s, 1.75});
        for (QChar c : u"asdfghjkl;"_s)
            rows[0].append({QString(c), 1.0});
        rows[1].append({u"shift"_s, 2.25});
        for (QChar c : u"zxcvbnm,./"_s)
            rows[1].append({QString(c), 1.0});
        // hotkeyKey() compares these labels with HotkeyInfo's label, so the two spellings must
        // agree or the lookup falls back to its default key. The order counts too: the left one of
        // a pair has to come before the right one.
        rows[2] = {{u"fn"_s, 1.0}, {u"control"_s, 1.3}, {u"alt"_s, 1.2}, {u"super"_s, 1.5},
                   {QString(), 5.0, true}, {u"super"_s, 1.5}, {u"alt"_s, 1.2}};
        return rows;
    }();
    return table;
}

Loop loopAt(double time)
{
    // floor() rather than truncation keeps tau positive for negative times: -1 gives loop -1 and
    // tau 7.2.
    const double n = std::floor(time / loopSeconds);
    Loop loop{static_cast<long long>(n), time - loopSeconds * n};
    // Rounding in the subtraction can land just outside the range, so both ends are forced back
    // into 0 <= tau < loopSeconds.
    if (loop.tau < 0)
        loop.tau = 0;
    if (loop.tau >= loopSeconds)
        loop.tau = std::nextafter(loopSeconds, 0.0);
    return loop;
}

const Scene &sceneAt(double time)
{
    const long long count = loopAt(time).count;
    // The remainder of a negative count is negative in C++; adding 3 first turns loop -1 into
    // scene 2. The 3 must equal the number of entries in scenes(), since the result indexes it
    // directly.
    const long long index = ((count % 3) + 3) % 3;
    return scenes()[int(index)];
}

double ramp(double tau, double a, double b)
{
    // Needs a != b. The clamp holds the result at exactly 0 before a and exactly 1 after b, which
    // the envelopes and isStill() rely on.
    const double x = std::clamp((tau - a) / (b - a), 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Each envelope is a rise multiplied by one minus a later fall, so it is exactly 0 outside its
// span and 1 between the two ramps.
double pressAmount(double tau) { return ramp(tau, 0.90, 0.99) * (1 - ramp(tau, 3.30, 3.40)); }
double listenAmount(double tau) { return ramp(tau, 1.10, 1.40) * (1 - ramp(tau, 3.20, 3.55)); }
double pillAmount(double tau) { return ramp(tau, 0.90, 1.15) * (1 - ramp(tau, 3.35, 3.60)); }
double sceneAmount(double tau) { return ramp(tau, 0.00, 0.45) * (1 - ramp(tau, 7.60, 8.20)); }

double stillFrom()
{
    static const double from = [] {
        double latest = 3.60; // the pill's fall ends last of the envelopes
        for (const Scene &scene : scenes()) {
            // Only the start times are read here, and they don't depend on tau, so 0 will do. The
            // eight-word sentence ends last: its final word starts at 3.45 + 7 * 0.085 = 4.045 and
            // has settled at 4.945.
            const QList<Word> list = words(scene.text, 0);
            if (!list.isEmpty())
                latest = std::max(latest, list.last().start + 0.90); // its settle ramp's end
        }
        return latest;
    }();
    return from;
}

bool isStill(double tau)
{
    return tau >= stillFrom() && tau < stillTo;
}

KeyPosition hotkeyKey(const QString &hotkey)
{
    // Shift sits in the middle row, which the search below doesn't cover.
    const HotkeyInfo info(hotkey);
    if (info.label == u"shift")
        return {1, 0};
    const QList<Key> &bottom = rows().last();
    int found = -1;
    for (int c = 0; c < bottom.size(); ++c) {
        if (bottom[c].label != info.label)
            continue;
        // A left key stops at its first match; otherwise the last match wins, so alt gives column
        // 2 for the left side and column 6 for the rest. Without a match the default KeyPosition,
        // row 2 column 1, is returned.
        found = c;
        if (info.side == HotkeyInfo::Side::Left)
            break;
    }
    return found < 0 ? KeyPosition{} : KeyPosition{int(rows().size()) - 1, found};
}

QRectF keyRect(int row, int column)
{
    // Both indexes must name an existing key, as nothing here checks them. Row 2, column 1 gives x
    // = 18 + 5 + 31 = 54 and y = 184 + 2 * 36 = 256.
    const QList<Key> &keys = rows()[row];
    double x = 18;
    for (int c = 0; c < column; ++c)
        x += gap + unit * keys[c].units;
    return {x, keyboardTop + (rowHeight + 6) * row, unit * keys[column].units, rowHeight};
}

QList<Word> words(const QString &text, double tau)
{
    QList<Word> out;
    int k = 0;
    for (const QString &piece : text.split(u' ', Qt::SkipEmptyParts)) {
        Word word;
        word.text = piece;
        // Skipped empty parts take no time slot, so a double space causes no pause. The colour
        // starts to settle 0.15 s after the start, before the word has fully appeared.
        word.start = 3.45 + 0.085 * k++;
        word.appear = ramp(tau, word.start, word.start + 0.28);
        word.settle = ramp(tau, word.start + 0.15, word.start + 0.90);
        out.append(word);
    }
    return out;
}

int shownWords(const QList<Word> &words)
{
    return int(std::count_if(words.begin(), words.end(), [](const Word &w) { return w.appear > 0.02; }));
}

bool caretExists(const QList<Word> &words)
{
    return shownWords(words) == 0;
}

bool caretOpaque(double time, double tau)
{
    // Uses the running time, not tau, so the blink doesn't jump when a loop restarts. The
    // threshold of -0.2 keeps the caret bright for slightly more than half of each period.
    return std::sin(6 * time) > -0.2 || listenAmount(tau) > 0.1;
}

QString counterText(double tau)
{
    // Counts from 0.9, where the press begins, and shows 0.0s until then; tau 2.4 gives "1.5s".
    return QString::number(std::max(0.0, tau - 0.9), 'f', 1) + u's';
}

double pulse(double time)
{
    return 0.65 + 0.35 * (0.5 + 0.5 * std::sin(7 * time));
}

double waveformBarHeight(int bar, double time, double tau)
{
    // Every bar has its own speed and phase, so they don't move in step. A bar is 3 high at rest
    // and between 5.7 and 12 at full listening.
    return 3 + 9 * listenAmount(tau) * (0.3 + 0.7 * std::abs(std::sin((0.7 * bar + 5) * time + bar)));
}

QList<Particle> particles(double time, const QRectF &hotkeyRect)
{
    const double tau = loopAt(time).tau;
    const QPointF p0(hotkeyRect.center().x(), hotkeyRect.top() - 2);
    const QPointF p2(window.left() + 26, window.top() + 60);
    const QPointF p1((p0.x() + p2.x()) / 2 + 70, (p0.y() + p2.y()) / 2 + 10);
    QList<Particle> out;
    for (int i = 0; i < 30; ++i) {
        // Scatters size and sway without a random generator, so a frame can be repeated: i = 1
        // gives 3/17 and a diameter of about 3.2.
        const double s = double((37 * i) % 17) / 17;
        double f = double(i) / 30 + 0.75 * time;
        f -= std::floor(f);
        const QPointF b = (1 - f) * (1 - f) * p0 + 2 * f * (1 - f) * p1 + f * f * p2;
        // Zero at both ends of the path: a particle fades out before f wraps from 1 to 0, which
        // hides its jump back to the key.
        const double wave = std::sin(std::numbers::pi * f);
        Particle p;
        p.diameter = 2.5 + 4 * s;
        p.color = i % 3 == 0 ? QColor(0x6F, 0xA3, 0xE0) : WarmPalette::accentBright();
        p.centre = {b.x() + (4 + 8 * s) * std::sin(1.7 * i + 3 * time) * wave, b.y()};
        p.opacity = wave * listenAmount(tau);
        out.append(p);
    }
    return out;
}

QList<Ring> rippleRings(double tau, const QRectF &hotkeyRect)
{
    QList<Ring> out;
    for (int k = 0; k < 3; ++k) {
        // fmod() keeps the sign, so the phase can be negative before 0.9; pressAmount() is 0 then
        // and the rings stay invisible.
        const double phase = std::fmod(double(k) / 3 + 0.8 * (tau - 0.9), 1.0);
        Ring ring;
        ring.radius = 10 + 10 * phase;
        ring.lineWidth = 1.5;
        ring.opacity = std::max(0.0, (1 - phase) * 0.4 * pressAmount(tau));
        const QSizeF size(hotkeyRect.width() + 50 * phase, hotkeyRect.height() + 36 * phase);
        ring.rect = QRectF(hotkeyRect.center() - QPointF(size.width() / 2, size.height() / 2), size);
        out.append(ring);
    }
    return out;
}

Ring hintRing(double tau, const QRectF &hotkeyRect)
{
    // Reaches 1 at 0.90, just as the press begins, so the ring has faded out by then and stays
    // away until the next loop.
    const double s = ramp(tau, 0.35, 0.90);
    Ring ring;
    ring.radius = 9;
    ring.lineWidth = 2;
    ring.opacity = (1 - s) * 0.55 * (1 - pressAmount(tau));
    const QSizeF size(hotkeyRect.width() + 8 + 14 * s, hotkeyRect.height() + 8 + 14 * s);
    ring.rect = QRectF(hotkeyRect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    return ring;
}

QColor blend(const QColor &from, const QColor &to, double amount)
{
    // An invalid colour counts as white. The alpha of both inputs is ignored and the result is
    // opaque.
    const QColor a = from.isValid() ? from.toRgb() : QColor(Qt::white);
    const QColor b = to.isValid() ? to.toRgb() : QColor(Qt::white);
    const double t = std::clamp(amount, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + t * (b.redF() - a.redF())), float(a.greenF() + t * (b.greenF() - a.greenF())),
                            float(a.blueF() + t * (b.blueF() - a.blueF())), 1.0f);
}

} // namespace HeroTimeline
