/*
 * Lays out two rows of keys for one keyboard corner, then places the caption and the arrow around
 * the lit key. A setter that sees a real change to the hotkey, width, gap or top room stores it
 * and calls recompute, which rebuilds the whole geometry and emits changed. The phase affects only
 * the caption text and colour, so its setter emits without a new layout.
 */
#include "KeyboardCornerLayout.h"

#include "WarmPalette.h"

#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One unit-wide centred key per character; the rectangle, row and lit flag keep their defaults
// until rowKeys and compute fill them in.
QList<KeyboardCornerLayout::Key> letters(const QString &chars)
{
    QList<KeyboardCornerLayout::Key> keys;
    for (QChar c : chars)
        keys.append({QString(c), 1.0, true});
    return keys;
}

KeyboardCornerLayout::Key modifier(const QString &label, double units)
{
    return {label, units, false};
}

} // namespace

// The position of a key in its list must match the index in the hotkey table: on the right bottom
// row, super is 1 and alt is 2, as for "cmd_r" and "option_r". Inserting or reordering keys here
// without changing that table lights the wrong key. Units are only relative widths within one row.
QList<KeyboardCornerLayout::Key> KeyboardCornerLayout::rowKeys(HotkeyInfo::Side side, int row)
{
    QList<Key> keys;
    if (side == HotkeyInfo::Side::Left) {
        if (row == 0) {
            keys = {modifier(u"shift"_s, 2.3)};
            keys += letters(u"zxcvbnm"_s);
        } else {
            keys = {modifier(u"fn"_s, 0.9), modifier(u"control"_s, 1.4), modifier(u"alt"_s, 1.2),
                    modifier(u"super"_s, 1.5), modifier({}, 3.8), modifier({}, 1.2)};
        }
    } else {
        if (row == 0) {
            keys = letters(u"nm,./"_s);
            keys.append(modifier(u"shift"_s, 2.3));
        } else {
            keys = {modifier({}, 3.8), modifier(u"super"_s, 1.5), modifier(u"alt"_s, 1.4),
                    modifier({}, 1.5)};
        }
    }
    for (Key &k : keys)
        k.row = row;
    return keys;
}

KeyboardCornerLayout::Geometry KeyboardCornerLayout::compute(const HotkeyInfo &hotkey, double width,
                                                             double gap, double topRoom)
{
    Geometry g;
    const double inner = width - 2 * margin;
    // With the default top room of 64 this is 64 + 38 + 9 + 44 + 20 = 175.
    g.height = topRoom + rowHeights[0] + rowSpacing + rowHeights[1] + bottomMargin;
    double y = topRoom;
    for (int row = 0; row < 2; ++row) {
        QList<Key> keys = rowKeys(hotkey.side, row);
        // The gaps come off the inner width first and the units share the rest. For the left upper
        // row, 171 wide with gap 6: 171 - 36 - 7 * 6 = 93, over 9.3 units gives 10, so shift is 23
        // wide and a letter 10.
        double units = 0;
        for (const Key &k : keys)
            units += k.units;
        // Every row spans exactly the inner width.
        const double unit = (inner - gap * (keys.size() - 1)) / units;
        double x = margin;
        for (int i = 0; i < keys.size(); ++i) {
            Key &k = keys[i];
            k.rect = QRectF(x, y, unit * k.units, rowHeights[row]);
            k.lit = row == hotkey.row && i == hotkey.index;
            if (k.lit) {
                g.litKey = k.rect;
                g.litCenterX = k.rect.center().x();
            }
            x += unit * k.units + gap;
        }
        g.keys += keys;
        y += rowHeights[row] + rowSpacing;
    }

    // The caption is shifted 18 outwards from the lit key, towards its corner, then held at least
    // 84 from the view's edges: in a left corner 400 wide, a key centred at 90 gives 72, raised to
    // 84.
    const bool right = hotkey.side == HotkeyInfo::Side::Right;
    const double k = g.litCenterX;
    // min(max(...)): on a view narrower than 168 the upper bound wins.
    g.captionCenterX = std::min(std::max(right ? k + 18 : k - 18, captionHalfRoom), width - captionHalfRoom);

    // Both arrows start at y 40 and end at 66 or 112, just inside the top of the lit key's row (64
    // or 111) at the default top room. These numbers do not follow topRoom, so another value moves
    // the keys but not the arrow.
    const double arrowHeight = hotkey.row == 0 ? 26 : 72;
    const double arrowCenterY = hotkey.row == 0 ? 53 : 76;
    const double arrowCenterX = right ? k + 5 : k - 5;
    g.arrowFrame = QRectF(arrowCenterX - 20, arrowCenterY - arrowHeight / 2, 40, arrowHeight);
    return g;
}

QString KeyboardCornerLayout::captionFor(Phase phase)
{
    switch (phase) {
    case Phase::Listening:
        return u"Listening…"_s;
    case Phase::Working:
        return u"Writing…"_s;
    case Phase::Done:
        return u"Done"_s;
    case Phase::Idle:
        break;
    }
    return u"Hold this key"_s;
}

QColor KeyboardCornerLayout::colorFor(Phase phase)
{
    switch (phase) {
    case Phase::Listening:
        return WarmPalette::accentAlt();
    case Phase::Working:
        return WarmPalette::blue();
    case Phase::Done:
        return WarmPalette::green();
    case Phase::Idle:
        break;
    }
    return WarmPalette::ink();
}

QString KeyboardCornerLayout::accessibleNameFor(const HotkeyInfo &hotkey)
{
    return u"The "_s + hotkey.label + u" key, "_s + (hotkey.row == 1 ? u"bottom-"_s : QString())
           + (hotkey.side == HotkeyInfo::Side::Right ? u"right"_s : u"left"_s) + u" of your keyboard"_s;
}

// info_ is built from hotkeyName_, which works because the header declares hotkeyName_ first.
KeyboardCornerLayout::KeyboardCornerLayout(QObject *parent)
    : QObject(parent), hotkeyName_(u"ctrl_l"_s), info_(hotkeyName_)
{
    recompute();
}

void KeyboardCornerLayout::setHotkey(const QString &name)
{
    if (name == hotkeyName_)
        return;
    hotkeyName_ = name;
    info_ = HotkeyInfo(name);
    recompute();
}

// Out-of-range values are clamped before the comparison: -1 becomes Idle and 7 becomes Done.
void KeyboardCornerLayout::setPhase(int phase)
{
    const Phase p = Phase(std::clamp(phase, int(Phase::Idle), int(Phase::Done)));
    if (p == phase_)
        return;
    phase_ = p;
    Q_EMIT changed();
}

void KeyboardCornerLayout::setWidth(qreal width)
{
    // qFuzzyCompare is unreliable when one side is 0, as the initial width is, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(width + 1, width_ + 1))
        return;
    width_ = width;
    recompute();
}

void KeyboardCornerLayout::setGap(qreal gap)
{
    if (qFuzzyCompare(gap + 1, gap_ + 1))
        return;
    gap_ = gap;
    recompute();
}

void KeyboardCornerLayout::setTopRoom(qreal topRoom)
{
    if (qFuzzyCompare(topRoom + 1, topRoom_ + 1))
        return;
    topRoom_ = topRoom;
    recompute();
}

// Builds a new list on each call; the map names are what QML reads, so renaming one breaks its
// users.
QVariantList KeyboardCornerLayout::keys() const
{
    QVariantList list;
    for (const Key &k : geometry_.keys) {
        list.append(QVariantMap{{u"label"_s, k.label},
                                {u"center"_s, k.center},
                                {u"x"_s, k.rect.x()},
                                {u"y"_s, k.rect.y()},
                                {u"width"_s, k.rect.width()},
                                {u"height"_s, k.rect.height()},
                                {u"row"_s, k.row},
                                {u"lit"_s, k.lit}});
    }
    return list;
}

void KeyboardCornerLayout::recompute()
{
    geometry_ = compute(info_, width_, gap_, topRoom_);
    Q_EMIT changed();
}
