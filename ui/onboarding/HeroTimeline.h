#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// The login step's hold-to-talk illustration as pure functions of (time, hotkey), on a canvas
// of 480 x 300: an 8.2 s loop in which the hotkey is held, a recording pill counts, particles
// flow from the key to a mock window and the spoken sentence appears there word by word; the
// loops go through three scenes. Nothing here keeps state: a frame at a given time always looks
// the same. `time` is in seconds; callers running the loop count it from 1 January 2001 UTC, so
// the loop follows the wall clock.
namespace HeroTimeline {

constexpr double loopSeconds = 8.2;
constexpr double canvasWidth = 480;
constexpr double canvasHeight = 300;
constexpr QRectF window{52, 44, 376, 120};
constexpr double keyboardTop = 184;
constexpr double unit = 31;
constexpr double gap = 5;
constexpr double rowHeight = 30;

struct Scene
{
    QString app;
    QString desktopId; // its icon when installed
    QString symbol;    // shown otherwise
    QString title;
    QString text;
};
const QList<Scene> &scenes();

struct Key
{
    QString label;
    double units = 1;
    bool isSpace = false;
};
// Three rows, top to bottom; the bottom row with the design kit's Linux key names.
const QList<QList<Key>> &rows();

struct Loop
{
    long long count = 0; // n = floor(time / 8.2)
    double tau = 0;      // time within the loop, 0 <= tau < 8.2
};
Loop loopAt(double time);
const Scene &sceneAt(double time);

// s(x) = x^2 (3 - 2x) of (tau - a) / (b - a) clamped to 0..1.
double ramp(double tau, double a, double b);
double pressAmount(double tau);
double listenAmount(double tau);
double pillAmount(double tau);
double sceneAmount(double tau);

// The still part of every loop: from the moment the last word of the longest sentence has
// settled (and the pill, the particles and the key's press are long gone) until the scene
// starts to fade out, every frame of one loop looks the same.
double stillFrom();
constexpr double stillTo = 7.60;
bool isStill(double tau);

struct KeyPosition { int row = 2; int column = 1; };
KeyPosition hotkeyKey(const QString &hotkey);
QRectF keyRect(int row, int column);

struct Word
{
    QString text;
    double start = 0;  // tau at which it starts to appear
    double appear = 0; // 0..1
    double settle = 0; // 0..1: accent to ink
};
QList<Word> words(const QString &text, double tau);
int shownWords(const QList<Word> &words);
// The caret before the first word: shown while no word shows; solid while listening or on the
// blink's bright part.
bool caretExists(const QList<Word> &words);
bool caretOpaque(double time, double tau);

// The pill's elapsed counter, "%.1fs" with a point whatever the locale.
QString counterText(double tau);
double pulse(double time);
double waveformBarHeight(int bar, double time, double tau);

struct Particle
{
    QPointF centre;
    double diameter = 0;
    QColor color;
    double opacity = 0;
};
QList<Particle> particles(double time, const QRectF &hotkeyRect);

struct Ring
{
    QRectF rect;
    double radius = 0;
    double lineWidth = 0;
    double opacity = 0;
};
QList<Ring> rippleRings(double tau, const QRectF &hotkeyRect);
Ring hintRing(double tau, const QRectF &hotkeyRect);

QColor blend(const QColor &from, const QColor &to, double amount);

} // namespace HeroTimeline
