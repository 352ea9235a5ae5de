// The welcome-back card: its texts, the countdown, dismissal and the view on the offscreen
// platform.
#include "WelcomeBack.h"

#include "HotkeyInfo.h"
#include "Stats.h"
#include "TestEnvironment.h"
#include "UiEngine.h"
#include "UnheardTexts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the welcome card in three layers: WelcomeBackView as a plain object, the QML card bound
// to it, and WelcomeBack::show(), which fills a card from its sources. Time, locale, name and
// numbers are public fields that the tests set, and the card computes its texts from them. The
// countdown is mostly driven by calling tick() directly, so no test waits for it to run out.
// Whichever way a card is closed, onDismiss runs once, and the tests count those calls.
TEST(WelcomeBackTest, GreetingByHourAndName)
{
    // The times sit on both sides of each change: 11:59 is morning and 12:00 afternoon, 16:59 is
    // still afternoon and 17:00 evening. An empty name also drops the comma before it.
    const struct { QTime time; const char *name; const char *line; } rows[] = {
        {QTime(0, 0), "", "Good morning. Ready when you are."},
        {QTime(11, 59), "", "Good morning. Ready when you are."},
        {QTime(12, 0), "", "Good afternoon. Ready when you are."},
        {QTime(16, 59), "Ada", "Good afternoon, Ada. Ready when you are."},
        {QTime(17, 0), "", "Good evening. Ready when you are."},
        {QTime(23, 59), "Ada", "Good evening, Ada. Ready when you are."},
    };
    for (const auto &row : rows) {
        WelcomeBackView card;
        card.now = row.time;
        card.name = QString::fromUtf8(row.name);
        EXPECT_EQ(card.greetingLine(), QString::fromUtf8(row.line)) << qPrintable(row.time.toString());
    }
}

TEST(WelcomeBackTest, FirstNameOnlyWhenSignedIn)
{
    // A name counts only together with a token. Spaces before and between the words are skipped,
    // so "  Ada   Lovelace " gives "Ada", and a name of spaces alone gives nothing.
    const struct {
        std::optional<QString> token, name;
        const char *first;
    } rows[] = {
        {u"t"_s, u"Ada Lovelace"_s, "Ada"},
        {u"t"_s, u"  Ada   Lovelace "_s, "Ada"},
        {u"t"_s, u"   "_s, ""},
        {u"t"_s, std::nullopt, ""},
        {std::nullopt, u"Ada Lovelace"_s, ""}, // guest mode
    };
    for (const auto &row : rows) {
        std::map<QString, std::optional<QString>> items = {{u"google_refresh_token"_s, row.token},
                                                           {u"google_user_name"_s, row.name}};
        // Stands for the keychain: a key with no value, or one the map does not hold, comes back
        // as an empty optional.
        const QString first = WelcomeBack::firstName([&](const QString &key) { return items[key]; });
        EXPECT_EQ(first, QString::fromUtf8(row.first)) << qPrintable(row.name.value_or(u"-"_s));
    }
}

TEST(WelcomeBackTest, StatsLineAndStreakBadge)
{
    WelcomeBackView card;
    // The thousands separator depends on the locale, so it is fixed; the minutes are written
    // without one, as 1234 shows.
    card.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // Zero minutes drop the "min saved" part, and a streak gets its badge from two days on: 1
    // gives none, 2 gives "2-day streak".
    const struct { qint64 words, minutes, streak; bool stats; const char *line, *badge; } rows[] = {
        {0, 0, 5, false, "0 words this week", "5-day streak"}, // the view shows the tip instead
        {12345, 0, 1, true, "12,345 words this week", ""},
        {12345, 5, 2, true, "12,345 words this week · 5 min saved", "2-day streak"},
        {1, 1234, 30, true, "1 words this week · 1234 min saved", "30-day streak"},
    };
    // One card serves all rows, so every text has to follow the current fields and keep nothing
    // from the row before.
    for (const auto &row : rows) {
        card.weekWords = row.words;
        card.minutesSaved = row.minutes;
        card.streak = row.streak;
        EXPECT_EQ(card.showStats(), row.stats);
        EXPECT_EQ(card.statsLine(), QString::fromUtf8(row.line));
        EXPECT_EQ(card.streakBadge(), QString::fromUtf8(row.badge));
    }
    EXPECT_EQ(WelcomeBackView::tip(), u"Say “new line” or “comma” and it adds them for you."_s);
}

TEST(WelcomeBackTest, CountdownClosesAfter161UnhoveredTicksAndStandsStillWhileHovered)
{
    WelcomeBackView card;
    int dismissals = 0;
    card.onDismiss = [&] { ++dismissals; };
    int ticks = 0;
    // Hovered ticks return true and take nothing off: after 500 of them the remaining share is
    // still exactly 1.0.
    card.setHovering(true);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(card.tick());
    EXPECT_EQ(card.remaining(), 1.0);
    card.setHovering(false);
    while (card.tick())
        ++ticks;
    // The loop counts the ticks that returned true, 160 of them; the one that returned false
    // closed the card and is added here, giving 161.
    EXPECT_EQ(ticks + 1, 161);
    EXPECT_EQ(card.remaining(), 0.0);
    EXPECT_EQ(dismissals, 1);
    // A tick that arrives after the closing one reports false again and must not dismiss a second
    // time.
    EXPECT_FALSE(card.tick());
    EXPECT_EQ(dismissals, 1);
}

TEST(WelcomeBackTest, CountdownTimerRestsWhileHovered)
{
    WelcomeBackView card;
    // Hovering is set before start(), which therefore must not start the timer.
    card.setHovering(true);
    card.start();
    EXPECT_FALSE(card.isCounting()) << "shown under the pointer";
    card.setHovering(false);
    EXPECT_TRUE(card.isCounting());
    card.setHovering(true);
    EXPECT_FALSE(card.isCounting());
    card.setHovering(false);
    card.dismiss();
    EXPECT_FALSE(card.isCounting());
    // Leaving the card restarted the timer earlier in this test; after dismiss() the same movement
    // must leave it at rest.
    card.setHovering(true);
    card.setHovering(false);
    EXPECT_FALSE(card.isCounting()) << "a dismissed card counts no more";
}

TEST(WelcomeBackTest, EveryDismissalPathRunsOnce)
{
    WelcomeBackView card;
    card.hotkeyFlag = HotkeyInfo(u"ctrl_l"_s).flag;
    int dismissals = 0, opens = 0;
    card.onDismiss = [&] { ++dismissals; };
    card.onOpen = [&] { ++opens; };
    // Shift is not this card's hotkey, so the card stays.
    card.handleModifiers(WelcomeBackView::flagsFromQt(Qt::ShiftModifier));
    EXPECT_EQ(dismissals, 0);
    // The first path wins: the second dismissal, the hotkey and the late "Open app" all find the
    // card dismissed, and onOpen is not called.
    card.dismiss();                                                            // "Got it"
    card.dismiss();                                                            // again
    card.handleModifiers(WelcomeBackView::flagsFromQt(Qt::ControlModifier)); // the hotkey after it
    card.open();                                                               // "Open app" too late
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(opens, 0);

    // A second card, as the first is used up. Opening the app also dismisses, so the shared count
    // goes from 1 to 2.
    WelcomeBackView other;
    other.onDismiss = [&] { ++dismissals; };
    other.onOpen = [&] { ++opens; };
    other.open();
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(opens, 1);
}

TEST(WelcomeBackTest, HotkeyModifierTable)
{
    // Qt's modifiers do not tell left from right, so only the kind of key is compared. Other
    // modifiers held along with the hotkey do not prevent the dismissal, as the Shift row with
    // Control shows.
    const struct { const char *hotkey; Qt::KeyboardModifiers held; bool dismisses; } rows[] = {
        {"ctrl_l", Qt::ControlModifier, true},
        {"ctrl_l", Qt::ShiftModifier, false},
        {"fn", Qt::ControlModifier, true}, // fn is Left Control here
        {"fn", Qt::AltModifier, false},
        {"shift_l", Qt::ShiftModifier | Qt::ControlModifier, true},
        {"cmd_r", Qt::MetaModifier, true},
        {"option_r", Qt::AltModifier, true},
        {"option_r", Qt::MetaModifier, false},
    };
    for (const auto &row : rows) {
        WelcomeBackView card;
        card.hotkeyFlag = HotkeyInfo(QString::fromLatin1(row.hotkey)).flag;
        bool dismissed = false;
        card.onDismiss = [&] { dismissed = true; };
        card.handleModifiers(WelcomeBackView::flagsFromQt(row.held));
        EXPECT_EQ(dismissed, row.dismisses) << row.hotkey;
    }
}

// The view loads and shows the tip or the stats with the badge, and every name it binds to
// exists (the engine reports no warning, dismissing included).
TEST(WelcomeBackTest, ViewShowsStatsOrTip)
{
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    QList<QQmlError> warnings;
    const QMetaObject::Connection watch = QObject::connect(UiEngine::shared().engine(), &QQmlEngine::warnings,
                                                           [&](const QList<QQmlError> &more) { warnings += more; });
    // Zero words take the tip's branch and 120 the statistics' branch; both appear in the same
    // text item.
    for (qint64 words : {0, 120}) {
        WelcomeBackView card; // outlives the view that binds to it
        const std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
        card.hotkeyLabel = u"control"_s;
        card.weekWords = words;
        card.streak = 3;
        card.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        ASSERT_TRUE(UiEngine::shared().loadView(view.get(), UiEngine::qmlUrl(u"cards/WelcomeBackCard.qml"_s), &card));
        auto *line = view->rootObject()->findChild<QQuickItem *>(u"statsLine"_s);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->property("text").toString(), words ? u"120 words this week"_s : WelcomeBackView::tip());
        EXPECT_EQ(view->rootObject()->findChild<QQuickItem *>(u"greeting"_s)->property("text").toString(),
                  card.greetingLine());
        // A screen reader reads every word of it.
        int shown = 0;
        EXPECT_EQ(unheardTexts(view.get(), &shown), "");
        // Guards the check above it: an empty result would also come from a card on which no text
        // was found.
        EXPECT_GE(shown, 5);
        // Dismissed while the view is still bound to the card, so a warning raised by that change
        // is collected too.
        card.dismiss();
    }
    // The engine is shared with other tests while the handler writes to a local list, so the
    // connection has to end here. Both views are already destroyed, which means warnings from
    // their destruction were counted.
    QObject::disconnect(watch);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.value(0).toString());
}

// The hint card holds its row whole with the default hotkey's long label: the waveform bars
// inside the card, right of the texts, and the buttons still on the card, also under the
// afternoon's greeting to a long first name, which wraps and is not cut.
TEST(WelcomeBackTest, HintCardHoldsTheBars)
{
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    for (const QString &label : {u"Left Control"_s, u"Right Option"_s, u"fn"_s}) {
        SCOPED_TRACE(qPrintable(label));
        WelcomeBackView card; // outlives the view that binds to it
        const std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
        // A long name makes the greeting wrap and pushes down what lies below it, which is the
        // tightest case for the height.
        card.name = u"Maximilian-Alexander"_s;
        card.now = QTime(15, 0);
        card.hotkeyLabel = label;
        card.weekWords = 12345;
        card.streak = 12;
        card.minutesSaved = 300;
        card.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        ASSERT_TRUE(UiEngine::shared().loadView(view.get(), UiEngine::qmlUrl(u"cards/WelcomeBackCard.qml"_s), &card));
        view->show();
        QQuickItem *root = view->rootObject();
        // Gives an item's rectangle in the root's coordinates, so items with different parents can
        // be compared. An unknown name gives an empty rectangle, which the assertions on the hint
        // card and its bars catch.
        auto rectOf = [root](const char *name) {
            auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
            return item ? item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        const QRectF hint = rectOf("hintCard");
        const QRectF bars = rectOf("hintBars");
        ASSERT_FALSE(hint.isEmpty());
        ASSERT_FALSE(bars.isEmpty());
        // The bars must keep 13 units from each edge of the hint card: in a card 300 wide, they
        // have 274 to lie in.
        EXPECT_TRUE(hint.adjusted(13, 13, -13, -13).contains(bars)) << "bars at " << bars.x() << "+" << bars.width()
                                                                      << ", card to " << hint.right();
        // The button may end at 258.5 at the lowest; the half unit allows for rounding in the
        // layout.
        EXPECT_LE(rectOf("gotIt").bottom(), 276 - 18 + 0.5);
        auto *greeting = root->findChild<QQuickItem *>(u"greeting"_s);
        ASSERT_TRUE(greeting);
        EXPECT_FALSE(greeting->property("truncated").toBool()) << qPrintable(greeting->property("text").toString());
        EXPECT_LE(rectOf("greeting").bottom(), hint.top());
    }
}

// The card shows what its sources give, and nothing of the program's statistics or keyring
// where a source is left empty.
TEST(WelcomeBackTest, EmptySourcesAreAbsent)
{
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    // Puts words into the program's own statistics, so that a card with no sources would show them
    // if it fell back on those.
    Stats::record(u"words the program's own statistics hold this week"_s, 3.0);
    qint64 recorded = 0;
    for (const Stats::Day &day : Stats::days(QDateTime::currentDateTime()))
        recorded += day.words;
    // Makes sure the words were really recorded; otherwise the row expecting 0 would prove
    // nothing.
    ASSERT_GT(recorded, 0);
    EXPECT_TRUE(WelcomeBack::firstName({}).isEmpty()) << "no keychain: no name";

    const struct {
        const char *name;
        WelcomeBack::Sources sources;
        qint64 words;
        const char *first;
    } rows[] = {
        {"nothing given", {}, 0, ""},
        {"both given",
         {.keychainLoad = [](const QString &key) -> std::optional<QString> {
              // Every other key, the token's included, gets a value, so the card counts as signed
              // in and "Ada Lovelace" becomes "Ada".
              return key == u"google_user_name"_s ? u"Ada Lovelace"_s : u"t"_s;
          },
          .week = [](const QDateTime &) { return WelcomeBack::Week{.words = 42, .minutesSaved = 2, .streak = 3}; }},
         42, "Ada"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Goes null if the window is destroyed, so the pointer never dangles after close().
        QPointer<QWindow> shown;
        WelcomeBack::show(row.sources, {.shown = [&](QWindow *window) { shown = window; }}, u"ctrl_l"_s);
        // The window is handed over through a callback, which may run only after show() has
        // returned.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !shown.isNull(); }));
        // The card is found among the window's children, so it has to be read before the window is
        // closed and deleted.
        const auto *card = shown->findChild<WelcomeBackView *>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->weekWords, row.words);
        EXPECT_EQ(card->name, QString::fromUtf8(row.first));
        shown->close();
        // If closing has already destroyed the window, this deletes a null pointer, which does
        // nothing.
        delete shown.data();
    }
}

} // namespace
