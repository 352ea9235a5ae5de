// The login step's illustration as functions of time and hotkey: loops and scenes, envelopes,
// the hotkey's key, words, caret, counter and rings.
#include "HeroTimeline.h"
#include "Symbols.h"
#include "WelcomeDemo.h"
#include "WelcomeHero.h"

#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using namespace HeroTimeline;

TEST(HeroTimelineTest, LoopsScenesAndEnvelopes)
{
    const struct { double time; long long n; double tau; const char *app; } rows[] = {
        {0.0, 0, 0.0, "Slack"}, {5.5, 0, 5.5, "Slack"}, {10.0, 1, 1.8, "Mail"}, {-1.0, -1, 7.2, "Notes"},
        {8.2 * 3 + 0.1, 3, 0.1, "Slack"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(loopAt(row.time).count, row.n) << row.time;
        EXPECT_NEAR(loopAt(row.time).tau, row.tau, 1e-9) << row.time;
        EXPECT_EQ(sceneAt(row.time).app, QString::fromLatin1(row.app)) << row.time;
    }
    // The still frame of reduce motion: the pill and the listening gone, the scene shown.
    EXPECT_EQ(pressAmount(5.5), 0);
    EXPECT_EQ(pillAmount(5.5), 0);
    EXPECT_EQ(listenAmount(5.5), 0);
    EXPECT_EQ(sceneAmount(5.5), 1);
    // 2.0: pressed, the pill and the listening at full strength.
    EXPECT_EQ(pressAmount(2.0), 1);
    EXPECT_EQ(pillAmount(2.0), 1);
    EXPECT_EQ(listenAmount(2.0), 1);
    EXPECT_NEAR(ramp(0.5, 0, 1), 0.5, 1e-12);
}

// An application that is not installed shows its symbol: every one the illustration and the
// welcome demos name must be drawable.
TEST(HeroTimelineTest, EveryFallbackSymbolHasAGlyph)
{
    for (const Scene &scene : scenes())
        EXPECT_FALSE(Symbols::glyphFor(scene.symbol).isEmpty()) << scene.symbol.toStdString();
    for (const WelcomeDemo::Entry &entry : WelcomeDemo::entries())
        EXPECT_FALSE(Symbols::glyphFor(entry.symbol).isEmpty()) << entry.symbol.toStdString();
}

TEST(HeroTimelineTest, TheHotkeysKeyRectangle)
{
    const struct { const char *hotkey; QRectF rect; } rows[] = {
        {"ctrl_l", {54, 256, 40.3, 30}},   {"nonsense", {54, 256, 40.3, 30}}, {"fn", {18, 256, 31, 30}},
        {"shift_l", {18, 220, 69.75, 30}}, {"cmd_l", {141.5, 256, 46.5, 30}}, {"cmd_r", {353, 256, 46.5, 30}},
        {"option_r", {404.5, 256, 37.2, 30}},
    };
    for (const auto &row : rows) {
        const KeyPosition key = hotkeyKey(QString::fromLatin1(row.hotkey));
        const QRectF rect = keyRect(key.row, key.column);
        EXPECT_NEAR(rect.x(), row.rect.x(), 1e-9) << row.hotkey;
        EXPECT_NEAR(rect.y(), row.rect.y(), 1e-9) << row.hotkey;
        EXPECT_NEAR(rect.width(), row.rect.width(), 1e-9) << row.hotkey;
        EXPECT_EQ(rect.height(), row.rect.height()) << row.hotkey;
    }
    const auto &layout = HeroTimeline::rows();
    EXPECT_EQ(layout[0].size() + layout[1].size() + layout[2].size(), 29);
}

TEST(HeroTimelineTest, WordsCaretAndCounter)
{
    const QString notes = scenes()[2].text;
    const QList<Word> at = words(notes, 4.325);
    ASSERT_EQ(at.size(), 8);
    EXPECT_NEAR(at.last().start, 4.045, 1e-9);
    EXPECT_EQ(at.last().appear, 1);
    EXPECT_LT(at.last().settle, 1);
    EXPECT_EQ(words(notes, 4.945).last().settle, 1);
    EXPECT_EQ(words(notes, 4.044).last().appear, 0);

    EXPECT_TRUE(caretExists(words(notes, 2.0)));
    EXPECT_TRUE(caretOpaque(2.0, 2.0)); // solid while listening
    EXPECT_TRUE(caretExists(words(notes, 3.47)));
    EXPECT_FALSE(caretExists(words(notes, 3.48)));
    EXPECT_FALSE(caretExists(words(notes, 5.5)));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(counterText(2.0), u"1.1s"_s);
    EXPECT_EQ(counterText(3.60), u"2.7s"_s);
    EXPECT_EQ(counterText(0.5), u"0.0s"_s);
    QLocale::setDefault(QLocale::c());
}

TEST(HeroTimelineTest, HintAndRippleRings)
{
    const QRectF key = keyRect(2, 1);
    const Ring early = hintRing(0.2, key);
    EXPECT_NEAR(early.opacity, 0.55, 1e-9);
    EXPECT_NEAR(early.rect.width(), key.width() + 8, 1e-9); // 4 points outside
    EXPECT_EQ(hintRing(0.9, key).opacity, 0);
    for (const Ring &ring : rippleRings(0.9, key))
        EXPECT_EQ(ring.opacity, 0);
    const QList<Ring> held = rippleRings(2.0, key);
    const double phases[] = {0.88, 0.88 + 1.0 / 3 - 1, 0.88 + 2.0 / 3 - 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(held[k].opacity, (1 - phases[k]) * 0.4, 1e-9) << k;
        EXPECT_NEAR(held[k].rect.width(), key.width() + 50 * phases[k], 1e-9) << k;
        EXPECT_NEAR(held[k].rect.center().x(), key.center().x(), 1e-9) << k;
    }
    EXPECT_EQ(blend(Qt::white, Qt::black, 2.0), QColor(Qt::black));
}

} // namespace

// Nothing is drawn in the still part of a loop: every frame there must look the same, in every
// scene and for a hotkey on either side, and the parts around it must still move.
TEST(HeroTimelineTest, TheStillPartIsStill)
{
    ASSERT_LT(HeroTimeline::stillFrom(), HeroTimeline::stillTo);
    const auto frame = [](double time, const QString &hotkey) {
        QImage image(480, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        WelcomeHero::paintFrame(&painter, time, hotkey);
        return image;
    };
    for (int scene = 0; scene < 3; ++scene) {
        const double loop = scene * HeroTimeline::loopSeconds;
        for (const QString hotkey : {u"ctrl_l"_s, u"cmd_r"_s}) {
            const QImage first = frame(loop + HeroTimeline::stillFrom(), hotkey);
            EXPECT_EQ(frame(loop + 6.3, hotkey), first) << "scene " << scene;
            EXPECT_EQ(frame(loop + HeroTimeline::stillTo - 0.001, hotkey), first) << "scene " << scene;
            EXPECT_NE(frame(loop + HeroTimeline::stillFrom() - 0.2, hotkey), first) << "scene " << scene;
            EXPECT_NE(frame(loop + HeroTimeline::stillTo + 0.1, hotkey), first) << "scene " << scene;
        }
    }
    EXPECT_FALSE(HeroTimeline::isStill(HeroTimeline::stillFrom() - 0.001));
    EXPECT_TRUE(HeroTimeline::isStill(HeroTimeline::stillFrom()));
    EXPECT_FALSE(HeroTimeline::isStill(HeroTimeline::stillTo));
}

// Running, the illustration takes the clock's time at every tick but draws nothing new from one
// still frame to the next of the same loop; a new loop or leaving the still part moves it on.
TEST(HeroTimelineTest, TicksSkipTheStillPart)
{
    WelcomeHero hero;
    double now = 100 * HeroTimeline::loopSeconds + 5.2;
    hero.clock = [&now] { return now; };
    hero.tick();
    ASSERT_EQ(hero.time(), now);
    const double still = now;
    now += 1.0;
    hero.tick();
    EXPECT_EQ(hero.time(), still) << "still: nothing new";
    now = 100 * HeroTimeline::loopSeconds + HeroTimeline::stillTo + 0.05;
    hero.tick();
    EXPECT_EQ(hero.time(), now) << "the fade-out";
    now = 101 * HeroTimeline::loopSeconds + 6.0;
    hero.tick();
    EXPECT_EQ(hero.time(), now) << "a still frame of the next loop";
    hero.setFrozenAt(2.0);
    now += 0.5;
    hero.tick();
    EXPECT_EQ(hero.time(), 2.0) << "frozen";
}

// Resting (a sign-in waits for the browser), a running illustration plays on to its still part
// and stays there, whatever the clock says; woken, it takes the clock's time again.
TEST(HeroTimelineTest, RestingStaysOnTheStillFrame)
{
    WelcomeHero hero;
    double now = 100 * HeroTimeline::loopSeconds + 2.0;
    hero.clock = [&now] { return now; };
    hero.setRunning(true);
    hero.setResting(true);
    EXPECT_EQ(hero.time(), now) << "the loop plays on";
    now = 100 * HeroTimeline::loopSeconds + HeroTimeline::stillFrom() + 0.02;
    hero.tick();
    const double still = hero.time();
    EXPECT_EQ(still, now);
    for (const double later : {HeroTimeline::stillTo + 0.1, HeroTimeline::loopSeconds + 2.0, 7 * HeroTimeline::loopSeconds}) {
        now = 100 * HeroTimeline::loopSeconds + later;
        hero.tick();
        EXPECT_EQ(hero.time(), still) << later;
    }
    hero.setResting(false);
    EXPECT_EQ(hero.time(), now) << "woken";
}
