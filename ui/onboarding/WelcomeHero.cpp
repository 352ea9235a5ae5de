#include "WelcomeHero.h"

#include "ChipFlow.h"
#include "HeroTimeline.h"
#include "HotkeyInfo.h"
#include "Symbols.h"
#include "WelcomeDemo.h"
#include "WarmFonts.h"
#include "WarmPalette.h"

#include <QDateTime>
#include <QTransform>
#include <QHash>
#include <QIcon>
#include <QTimeZone>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

using namespace Qt::StringLiterals;
using namespace HeroTimeline;
using WarmFonts::warmFont;

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// Pixels per canvas point on the painter's device (the item's scale times the screen's).
double deviceScale(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    return std::max(0.01, std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()));
}

// `area` (canvas points) drawn by `draw` into an image of `scale` pixels a point, to be put on
// a device of that scale pixel for pixel with putLayer(): no resampling per frame.
QImage drawLayer(const QRectF &area, double scale, const std::function<void(QPainter &)> &draw)
{
    QImage image(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.translate(-area.topLeft());
    draw(p);
    return image;
}

// Puts a layer of drawLayer() at `area`'s top-left corner, on the device's pixel grid.
void putLayer(QPainter &p, const QRectF &area, QImage image)
{
    const double ratio = p.device()->devicePixelRatioF();
    const QPointF at = p.deviceTransform().map(area.topLeft());
    image.setDevicePixelRatio(ratio);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(std::round(at.x()), std::round(at.y())) / ratio, image);
    p.restore();
}

// One layer kept per name for the last scale it was drawn at (the window's scale rarely changes).
const QImage &cachedLayer(const QString &name, const QRectF &area, double scale,
                          const std::function<void(QPainter &)> &draw)
{
    struct Layer { double scale = 0; QImage image; };
    static QHash<QString, Layer> cache;
    Layer &layer = cache[name];
    if (layer.scale != scale || layer.image.isNull()) {
        layer.scale = scale;
        layer.image = drawLayer(area, scale, draw);
    }
    return layer.image;
}

void drawKey(QPainter &p, const Key &key, const QRectF &rect, bool isHotkey, double press)
{
    const double down = isHotkey ? press : 0;
    // Base.
    QRectF base = rect.translated(0, 2 - 1.5 * down);
    p.setPen(Qt::NoPen);
    p.setBrush(isHotkey ? withAlpha(WarmPalette::accentDeep(), 0.35 + 0.65 * down) : QColor(0xC9, 0xC5, 0xBE));
    p.drawRoundedRect(base, 6, 6);
    // Top.
    QRectF top = rect.translated(0, 1.5 * down);
    QLinearGradient face(top.topLeft(), top.bottomLeft());
    face.setColorAt(0, isHotkey ? blend(Qt::white, WarmPalette::accentLight(), down) : QColor(Qt::white));
    face.setColorAt(1, isHotkey ? blend(QColor(0xF4, 0xF2, 0xEE), WarmPalette::accentBright(), down)
                                : QColor(0xF4, 0xF2, 0xEE));
    p.setBrush(face);
    p.setPen(QPen(withAlpha(Qt::black, 0.05), 0.5));
    p.drawRoundedRect(top.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    if (key.label.isEmpty())
        return;
    const bool single = key.label.size() == 1;
    QFont font = warmFont(single ? 10.5 : 8.5, QFont::DemiBold);
    p.setFont(font);
    p.setPen(isHotkey ? blend(QColor(0x4A, 0x46, 0x40), Qt::white, down) : QColor(0x6B, 0x67, 0x60));
    if (single)
        p.drawText(top, Qt::AlignCenter, key.label);
    else
        p.drawText(top.adjusted(6, 0, -2, -5), Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetricsF(font).elidedText(key.label, Qt::ElideRight, top.width() - 8));
}

void drawRing(QPainter &p, const Ring &ring)
{
    if (ring.opacity <= 0)
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(WarmPalette::accentBright(), ring.opacity), ring.lineWidth));
    p.drawRoundedRect(ring.rect, ring.radius, ring.radius);
}

// The keyboard's masks, in canvas coordinates: solid on the hotkey's side over 55 % of the
// width and fading out over the rest; hidden above y 174 and fading in down to y 216; and the
// hero's lowest 42 points fading out.
void applyKeyboardMasks(QPainter &p, const QString &hotkey, const QRectF &area)
{
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const bool right = HotkeyInfo(hotkey).side == HotkeyInfo::Side::Right;
    QLinearGradient across(right ? canvasWidth : 0, 0, right ? 0 : canvasWidth, 0);
    across.setColorAt(0, Qt::black);
    across.setColorAt(0.55, Qt::black);
    across.setColorAt(1, Qt::transparent);
    p.fillRect(area, across);
    QLinearGradient down(0, 0, 0, canvasHeight);
    down.setColorAt(0.58, Qt::transparent);
    down.setColorAt(0.72, Qt::black);
    down.setColorAt(0.86, Qt::black);
    down.setColorAt(1.0, Qt::transparent);
    p.fillRect(area, down);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The plate and every key but the hotkey, masked: the same for every frame of one hotkey, so
// drawn once per hotkey.
void drawKeyboardBase(QPainter &p, const QString &hotkey)
{
    QLinearGradient plate(0, keyboardTop - 12, 0, keyboardTop - 12 + 132);
    plate.setColorAt(0, QColor(0xE9, 0xE7, 0xE3));
    plate.setColorAt(1, QColor(0xDC, 0xD9, 0xD3));
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(6, keyboardTop - 12, 460, 132), 18, 18);
    const KeyPosition hot = hotkeyKey(hotkey);
    const auto &layout = rows();
    for (int r = 0; r < layout.size(); ++r)
        for (int c = 0; c < layout[r].size(); ++c)
            if (r != hot.row || c != hot.column)
                drawKey(p, layout[r][c], keyRect(r, c), false, 0);
    applyKeyboardMasks(p, hotkey, QRectF(0, 0, canvasWidth, canvasHeight));
}

// The keyboard: the cached base, then the hotkey with its press, shadow and rings, masked the
// same way in a small layer of its own.
void drawKeyboard(QPainter &out, double tau, const QString &hotkey)
{
    const double scale = deviceScale(out);
    const QRectF canvas(0, 0, canvasWidth, canvasHeight);
    putLayer(out, canvas, cachedLayer(u"keyboard "_s + hotkey, canvas, scale,
                                      [&hotkey](QPainter &p) { drawKeyboardBase(p, hotkey); }));
    const KeyPosition hot = hotkeyKey(hotkey);
    const QRectF hotRect = keyRect(hot.row, hot.column);
    // Whole device pixels, so the layer lands on the device's pixel grid.
    QRectF area = hotRect.adjusted(-34, -26, 34, 26).intersected(canvas);
    area = QRectF(QPointF(std::floor(area.left() * scale), std::floor(area.top() * scale)) / scale,
                  QPointF(std::ceil(area.right() * scale), std::ceil(area.bottom() * scale)) / scale);
    const double press = pressAmount(tau);
    const QImage layer = drawLayer(area, scale, [&](QPainter &p) {
        if (press > 0) { // the accent shadow under the held key
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(WarmPalette::accentBright(), 0.18 * press));
            p.drawRoundedRect(hotRect.adjusted(-4, -3, 4, 5), 9, 9);
        }
        drawKey(p, rows()[hot.row][hot.column], hotRect, true, press);
        for (const Ring &ring : rippleRings(tau, hotRect))
            drawRing(p, ring);
        drawRing(p, hintRing(tau, hotRect));
        applyKeyboardMasks(p, hotkey, area);
    });
    putLayer(out, area, layer);
}

// The scene's application icon, looked up once per application: the Icon= of its desktop entry
// through the icon theme, or the file it names; a null image when the application is not
// installed or the theme has no such icon (the scene's symbol is drawn then).
const QImage &sceneIcon(const Scene &scene)
{
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(scene.desktopId);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    const QString name = WelcomeDemo::desktopIcon(scene.desktopId);
    if (!name.isEmpty()) {
        const QIcon icon = name.startsWith(u'/') ? QIcon(name) : QIcon::fromTheme(name);
        image = icon.pixmap(QSize(28, 28)).toImage(); // the 14-point frame at twice the density
    }
    return *cache.insert(scene.desktopId, image);
}

void drawWindow(QPainter &p, double time, double tau, const Scene &scene)
{
    // Shadows, then the white face with its hairline: the same in every frame, drawn once.
    const QRectF chromeArea = window.adjusted(-8, -8, 8, 20);
    putLayer(p, chromeArea, cachedLayer(u"chrome"_s, chromeArea, deviceScale(p), [](QPainter &c) {
        c.setPen(Qt::NoPen);
        for (int i = 1; i <= 4; ++i) {
            c.setBrush(withAlpha(WarmPalette::ink(), 0.025));
            c.drawRoundedRect(window.adjusted(-i, 8 - i, i, 8 + i), 12 + i, 12 + i);
        }
        c.setBrush(withAlpha(WarmPalette::ink(), 0.05));
        c.drawRoundedRect(window.translated(0, 1), 12, 12);
        c.setBrush(Qt::white);
        c.setPen(QPen(withAlpha(WarmPalette::ink(), 0.08), 1));
        c.drawRoundedRect(window.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }));

    const double shown = sceneAmount(tau);
    p.setOpacity(shown);
    const QColor lights[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
    double x = window.left() + 12;
    const double barMid = window.top() + 13;
    p.setPen(Qt::NoPen);
    for (const QColor &light : lights) {
        p.setBrush(light);
        p.drawEllipse(QRectF(x, barMid - 3.5, 7, 7));
        x += 13;
    }
    x += 8 - 6 + 6;
    const QRectF iconFrame(x, barMid - 7, 14, 14);
    if (const QImage &icon = sceneIcon(scene); !icon.isNull()) {
        p.drawImage(iconFrame, icon);
    } else {
        QFont symbolFont(Symbols::fontFamily());
        symbolFont.setPixelSize(13);
        p.setFont(symbolFont);
        p.setPen(WarmPalette::accentBright());
        p.drawText(iconFrame, Qt::AlignCenter, Symbols::glyphFor(scene.symbol));
    }
    x += 20;
    p.setFont(warmFont(11, QFont::Bold));
    p.setPen(WarmPalette::inkSoft());
    p.drawText(QRectF(x, barMid - 8, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, scene.app);
    p.setOpacity(1);
    p.fillRect(QRectF(window.left(), window.top() + 26, window.width(), 1), withAlpha(WarmPalette::ink(), 0.06));

    p.setOpacity(shown);
    const double areaTop = window.top() + 27 + 12 + (1 - shown) * 6;
    const double left = window.left() + 16;
    p.setFont(warmFont(11, QFont::Bold));
    p.setPen(WarmPalette::inkFaint());
    p.drawText(QRectF(left, areaTop, window.width() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, scene.title);
    // The words flow left to right, 4 apart, wrapping at the area's width.
    const QList<Word> list = words(scene.text, tau);
    const QFont wordFont = warmFont(14.5, QFont::DemiBold);
    const QFontMetricsF metrics(wordFont);
    p.setFont(wordFont);
    const double lineHeight = metrics.height();
    std::vector<QSizeF> sizes;
    sizes.reserve(list.size());
    for (const Word &word : list)
        sizes.emplace_back(metrics.horizontalAdvance(word.text), lineHeight);
    const ChipFlowLayout flow = layoutChipFlow(sizes, 4, window.width() - 32);
    const QPointF origin(left, areaTop + 16 + 8);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Word &word = list[i];
        if (word.appear <= 0)
            continue;
        const QPointF at = origin + flow.positions[size_t(i)];
        p.save();
        p.setOpacity(shown * word.appear);
        p.translate(at.x(), at.y() + lineHeight + (1 - word.appear) * 6);
        p.scale(0.96 + 0.04 * word.appear, 0.96 + 0.04 * word.appear);
        p.setPen(blend(WarmPalette::accentBright(), WarmPalette::ink(), word.settle));
        p.drawText(QPointF(0, -metrics.descent()), word.text);
        p.restore();
    }
    if (caretExists(list) && caretOpaque(time, tau)) {
        p.setPen(Qt::NoPen);
        p.setBrush(WarmPalette::accentBright());
        p.drawRoundedRect(QRectF(left, areaTop + 24, 2, 18), 1, 1);
    }
    p.setOpacity(1);
}

void drawParticles(QPainter &p, double time, const QRectF &hotRect)
{
    p.setPen(Qt::NoPen);
    for (const Particle &particle : particles(time, hotRect)) {
        if (particle.opacity <= 0.001)
            continue;
        p.setOpacity(particle.opacity);
        const double r = particle.diameter / 2;
        p.setBrush(withAlpha(WarmPalette::accentBright(), 0.25));
        p.drawEllipse(particle.centre, r + 2.5, r + 2.5);
        p.setBrush(particle.color);
        p.drawEllipse(particle.centre, r, r);
        p.setBrush(withAlpha(Qt::white, 0.6));
        p.drawEllipse(particle.centre, r * 0.4, r * 0.4);
    }
    p.setOpacity(1);
}

void drawPill(QPainter &p, double time, double tau, const Scene &scene)
{
    const double amount = pillAmount(tau);
    if (amount <= 0)
        return;
    const QFont appFont = warmFont(10.5, QFont::Bold);
    const QFont counterFont = warmFont(11.5, QFont::DemiBold); // the width is kept for "0.0s" plus room
    const QString counter = counterText(tau);
    const double appWidth = QFontMetricsF(appFont).horizontalAdvance(scene.app);
    const double counterWidth = QFontMetricsF(counterFont).horizontalAdvance(u"0.0s"_s.repeated(1)) + 4;
    const double width = 12 + 8 + 7 + appWidth + 7 + 3 + 7 + (7 * 2 + 6 * 2) + 7 + counterWidth + 12;
    const QPointF centre(window.center().x(), window.top() - 22);
    p.save();
    p.translate(centre);
    p.scale(0.85 + 0.15 * amount, 0.85 + 0.15 * amount);
    p.setOpacity(amount);
    const QRectF capsule(-width / 2, -14, width, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.12));
    p.drawRoundedRect(capsule.translated(0, 4).adjusted(-2, -1, 2, 3), 16, 16);
    QLinearGradient fill(0, -14, 0, 14);
    fill.setColorAt(0, QColor::fromRgbF(0.14f, 0.14f, 0.16f));
    fill.setColorAt(1, QColor::fromRgbF(0.08f, 0.08f, 0.10f));
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(Qt::white, 0.08), 0.5));
    p.drawRoundedRect(capsule, 14, 14);
    double x = capsule.left() + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor::fromRgbF(1.0f, 0.32f, 0.32f), pulse(time)));
    p.drawEllipse(QRectF(x, -4, 8, 8));
    x += 8 + 7;
    p.setFont(appFont);
    p.setPen(withAlpha(Qt::white, 0.5));
    p.drawText(QRectF(x, -10, appWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, scene.app);
    x += appWidth + 7;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.25));
    p.drawEllipse(QRectF(x, -1.5, 3, 3));
    x += 3 + 7;
    p.setBrush(withAlpha(Qt::white, 0.85));
    for (int j = 0; j < 7; ++j) {
        const double h = waveformBarHeight(j, time, tau);
        p.drawRoundedRect(QRectF(x, -h / 2, 2, h), 1, 1);
        x += 4;
    }
    x += 7 - 2;
    p.setFont(counterFont);
    p.setPen(withAlpha(Qt::white, 0.85));
    p.drawText(QRectF(x, -10, counterWidth + 4, 20), Qt::AlignLeft | Qt::AlignVCenter, counter);
    p.restore();
}

} // namespace

WelcomeHero::WelcomeHero(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // On the window's canvas colour, as the backdrop under it: an opaque item is copied to the
    // screen at each frame rather than blended over the backdrop drawn again beneath it.
    setFillColor(WarmPalette::canvas());
    setOpaquePainting(true);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &WelcomeHero::tick);
}

void WelcomeHero::setRunning(bool running)
{
    if (running == running_)
        return;
    running_ = running;
    if (running_) {
        tick();
    } else {
        frames_.stop();
    }
    emit runningChanged();
}

void WelcomeHero::setResting(bool resting)
{
    if (resting == resting_)
        return;
    resting_ = resting;
    if (running_)
        tick();
    emit restingChanged();
}

void WelcomeHero::tick()
{
    if (!std::isnan(frozenAt_)) {
        frames_.stop();
        return;
    }
    const double now = clock();
    const Loop was = loopAt(time_), at = loopAt(now);
    // In the still part the frame on screen is already this one: sleep until the fade-out, or
    // for as long as the illustration rests.
    if (at.count == was.count && isStill(at.tau) && isStill(was.tau)) {
        if (running_ && !resting_)
            frames_.start(std::max(frameIntervalMs, int(std::ceil((stillTo - at.tau) * 1000))));
        else
            frames_.stop();
        return;
    }
    if (resting_ && isStill(was.tau)) {
        frames_.stop();
        return;
    }
    setTime(now);
    if (running_)
        frames_.start(frameIntervalMs);
}

void WelcomeHero::setHotkey(const QString &hotkey)
{
    if (hotkey == hotkey_)
        return;
    hotkey_ = hotkey;
    emit hotkeyChanged();
    update();
}

void WelcomeHero::setTime(double seconds)
{
    if (seconds == time_ || !std::isfinite(seconds))
        return;
    time_ = seconds;
    emit timeChanged();
    update();
}

void WelcomeHero::setFrozenAt(double seconds)
{
    if (seconds == frozenAt_ || (std::isnan(seconds) && std::isnan(frozenAt_)))
        return;
    frozenAt_ = seconds;
    emit frozenAtChanged();
    if (!std::isnan(seconds))
        setTime(seconds);
    else if (running_)
        tick();
}

double WelcomeHero::wallClock()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

void WelcomeHero::paintFrame(QPainter *painter, double time, const QString &hotkey)
{
    const double tau = loopAt(time).tau;
    const Scene &scene = sceneAt(time);
    const KeyPosition hot = hotkeyKey(hotkey);
    const QRectF hotRect = keyRect(hot.row, hot.column);
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Glow behind the window while listening: drawn once, shown at the listening's strength.
    const double listen = listenAmount(tau);
    if (listen > 0) {
        const QRectF glowArea(HeroTimeline::window.center().x() - 210, HeroTimeline::window.center().y() + 30 - 110, 420, 220);
        const QImage &glow = cachedLayer(u"glow"_s, glowArea, deviceScale(p), [&glowArea](QPainter &g) {
            QRadialGradient gradient(glowArea.center(), 200);
            gradient.setColorAt(0, withAlpha(WarmPalette::accentLight(), 0.22));
            gradient.setColorAt(1, Qt::transparent);
            g.setPen(Qt::NoPen);
            g.setBrush(gradient);
            g.drawEllipse(glowArea);
        });
        p.setOpacity(listen);
        putLayer(p, glowArea, glow);
        p.setOpacity(1);
    }
    drawKeyboard(p, tau, hotkey);
    drawWindow(p, time, tau, scene);
    drawParticles(p, time, hotRect);
    drawPill(p, time, tau, scene);
}

void WelcomeHero::paint(QPainter *painter)
{
    painter->save();
    painter->scale(width() / canvasWidth, height() / canvasHeight);
    // Only the keyboard reaches the lowest 42 points, which fade out: its masks do that.
    paintFrame(painter, time_, hotkey_);
    painter->restore();
}
