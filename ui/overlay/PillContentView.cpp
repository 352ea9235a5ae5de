/*
 * Draws the overlay pill and passes a click on it back to the controller. The controller writes
 * the public fields and calls update(); paint() then reads them afresh, gets the positions from
 * PillGeometry::layout() and draws from back to front: capsule, glow and dot, separators, divider,
 * texts. stepPulse() advances the breathing that paint() turns into opacity. A press goes the
 * other way, through onCancel, and depends on the same content.showCancel flag that makes the
 * layout include the hint.
 */
#include "PillContentView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace PillColours {

namespace {
QColor rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
} // namespace

// Built once; QColor copies are cheap.
#define ORVELLA_PILL_COLOUR(name, r, g, b, a)                                                      \
    QColor name()                                                                                  \
    {                                                                                              \
        static const QColor colour = rgba(r, g, b, a);                                             \
        return colour;                                                                             \
    }
// Each colour is built at the first call, not at program start, so the view's default member
// initialisers can use it whatever the order of static initialisation.
ORVELLA_PILL_COLOUR(gradientTop, 0.14, 0.14, 0.16, 0.96)
ORVELLA_PILL_COLOUR(gradientBottom, 0.08, 0.08, 0.10, 0.96)
ORVELLA_PILL_COLOUR(border, 1.0, 1.0, 1.0, 0.07)
ORVELLA_PILL_COLOUR(redDot, 1.0, 0.32, 0.32, 1.0)
ORVELLA_PILL_COLOUR(redGlow, 1.0, 0.32, 0.32, 0.2)
ORVELLA_PILL_COLOUR(amberDot, 1.0, 0.72, 0.28, 1.0)
ORVELLA_PILL_COLOUR(amberGlow, 1.0, 0.72, 0.28, 0.16)
ORVELLA_PILL_COLOUR(violetDot, 0.58, 0.4, 1.0, 1.0)
ORVELLA_PILL_COLOUR(violetGlow, 0.58, 0.4, 1.0, 0.2)
ORVELLA_PILL_COLOUR(greenDot, 0.22, 0.75, 0.5, 1.0)
ORVELLA_PILL_COLOUR(greenGlow, 0.22, 0.75, 0.5, 0.2)
ORVELLA_PILL_COLOUR(brightText, 1.0, 1.0, 1.0, 0.8)
ORVELLA_PILL_COLOUR(dimmedText, 1.0, 1.0, 1.0, 0.35)
ORVELLA_PILL_COLOUR(hint, 1.0, 1.0, 1.0, 0.5)
#undef ORVELLA_PILL_COLOUR

} // namespace PillColours

namespace {

using Role = PillGeometry::Layout::Role;

// Replaces the colour's own alpha instead of multiplying it, so whatever alpha a glow or dot
// colour carries has no effect once it passes through here.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The fixed colours are cached in statics; the status colour is read from the view at each call
// because the controller may change it between two paints.
QColor textColour(Role role, const PillContentView &view)
{
    static const QColor ai = withAlpha(PillColours::violetDot(), 0.9);
    static const QColor app = QColor::fromRgbF(1, 1, 1, 0.5f);
    static const QColor replace = QColor::fromRgbF(1, 0.72f, 0.28f, 0.8f);
    static const QColor offline = QColor::fromRgbF(0.65f, 0.82f, 1, 0.6f);
    static const QColor language = QColor::fromRgbF(1, 1, 1, 0.4f);
    switch (role) {
    case Role::AI:
        return ai;
    case Role::App:
        return app;
    case Role::Replace:
        return replace;
    case Role::Offline:
        return offline;
    case Role::Language:
        return language;
    case Role::Status:
        return view.displayTextColor;
    case Role::Hint:
        return PillColours::hint();
    }
    // Reached only for a value outside the enumerators. With no default case above, compilers can
    // warn when a new role lacks a colour.
    return view.displayTextColor;
}

} // namespace

PillContentView::PillContentView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A QQuickItem accepts no mouse buttons by default, so without this mousePressEvent() would
    // not be called.
    setAcceptedMouseButtons(Qt::AllButtons);
    // A painted item of zero size draws nothing; this gives it the plain pill's size until it is
    // resized.
    setSize(QSizeF(PillGeometry::baseWidth, PillGeometry::height));
}

void PillContentView::stepPulse()
{
    if (!isPulsing)
        return;
    // The range of 0.7 takes about 20 steps of 0.035, so at 30 steps a second one fade lasts about
    // two thirds of a second. The direction turns after a limit is reached, and the next step
    // moves back.
    dotPulse += pulseDir * 0.035;
    if (dotPulse <= 0.3)
        pulseDir = 1.0;
    else if (dotPulse >= 1.0)
        pulseDir = -1.0;
    update();
}

void PillContentView::paint(QPainter *painter)
{
    static const QColor separator = QColor::fromRgbF(1, 1, 1, 0.25f);
    static const QColor divider = QColor::fromRgbF(1, 1, 1, 0.1f);

    const qreal w = width();
    const qreal h = height();
    const qreal m = h / 2;
    // A dot that does not pulse is drawn at full strength, even if breathing stopped while
    // dotPulse was low.
    const double p = isPulsing ? dotPulse : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    // The capsule and its hairline border change only with the size: drawn once into an
    // image at the device's scale and reused by every tick. (Filling the antialiased capsule
    // anew costs more than the rest of the pill together.)
    const qreal scale = painter->deviceTransform().m11();
    // A new size or a move to a screen of another scale makes the image stale. A 98 by 34 pill at
    // scale 2 gets an image of 196 by 68 pixels; fractional results are rounded up so that the
    // edge is not cut.
    if (background_.isNull() || backgroundSize_ != QSizeF(w, h) || backgroundScale_ != scale) {
        backgroundSize_ = QSizeF(w, h);
        backgroundScale_ = scale;
        background_ = QImage(QSize(qCeil(w * scale), qCeil(h * scale)), QImage::Format_ARGB32_Premultiplied);
        background_.fill(Qt::transparent);
        QPainter capsulePainter(&background_);
        capsulePainter.setRenderHint(QPainter::Antialiasing);
        // From here on the capsule is drawn in the item's own units, and the scale maps them to
        // the image's pixels.
        capsulePainter.scale(scale, scale);
        QLinearGradient gradient(0, 0, 0, h); // the start colour at the top edge
        gradient.setColorAt(0, PillColours::gradientTop());
        gradient.setColorAt(1, PillColours::gradientBottom());
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(0, 0, w, h), 17, 17);
        capsulePainter.fillPath(capsule, gradient);
        capsulePainter.setPen(QPen(PillColours::border(), 0.5));
        capsulePainter.setBrush(Qt::NoBrush);
        // The 0.5 wide pen is centred on its path, so an inset of 0.25 keeps the whole hairline
        // inside the capsule's bounds.
        capsulePainter.drawRoundedRect(QRectF(0.25, 0.25, w - 0.5, h - 0.5), 17, 17);
    }
    painter->drawImage(QRectF(0, 0, w, h), background_);

    // Glow and dot around (17, m).
    painter->setPen(Qt::NoPen);
    // Two discs of the same hue make the glow fade outwards. At full pulse their opacities are
    // 0.35 and 0.7; at 0.3 they fall to 0.105 and 0.21, in step with the dot.
    painter->setBrush(withAlpha(glowColor, p * 0.35));
    painter->drawEllipse(QRectF(7.5, m - 9.5, 19, 19));
    painter->setBrush(withAlpha(glowColor, p * 0.7));
    painter->drawEllipse(QRectF(10.5, m - 6.5, 13, 13));
    painter->setBrush(withAlpha(dotColor, p));
    painter->drawEllipse(QRectF(12.5, m - 4.5, 9, 9));

    // Computed at every paint, so changed texts or flags need no invalidation beyond update().
    // measure_ must hold a function, since calling an empty std::function throws.
    const PillGeometry::Layout layout = PillGeometry::layout(content, measure_);
    // The pen is still Qt::NoPen from the glow, so the separators get no outline.
    painter->setBrush(separator);
    for (const qreal x : layout.separators)
        painter->drawEllipse(QRectF(x - 1.5, m - 1.5, 3, 3));
    if (layout.dividerX)
        painter->fillRect(QRectF(*layout.dividerX, m - 8, 0.5, 16), divider);

    // Texts, each centred vertically on its own line height; nothing is clipped or elided.
    for (const auto &text : layout.texts) {
        const QFont font = PillGeometry::font(text.font);
        const QFontMetricsF metrics(font);
        painter->setFont(font);
        painter->setPen(textColour(text.role, *this));
        // drawText() takes the baseline, not the top. With m = 17, a line height of 18 and an
        // ascent of 14, the top is 8 and the baseline 22. This lets fonts of different sizes share
        // one centre line.
        const qreal top = m - metrics.height() / 2;
        painter->drawText(QPointF(text.x, top + metrics.ascent()), text.text);
    }
    painter->restore();
}

void PillContentView::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when there is nothing to cancel, so the press does not go on to an item below.
    event->accept();
    if (content.showCancel && onCancel)
        onCancel();
}
