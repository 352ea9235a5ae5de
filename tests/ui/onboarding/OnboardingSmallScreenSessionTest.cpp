// The onboarding window on a 1024 x 600 screen, lower than the window, run by
// orvella-onboarding-demo in a process of its own (the session's screen is set by CTest through
// ORVELLA_TEST_SCREEN): on every step the window lies inside the screen, each control Tab
// reaches is scrolled into sight inside the window as it takes the focus, and the step's main
// button is reached that way (or, while it cannot take the focus yet, by scrolling the content
// to its end with the mouse wheel).
#include "PersonKeys.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One element of the program's accessibility tree: "role|name|states|x,y,width,height".
struct Element
{
    QString role;
    QString name;
    QRect extents;
    QString line;
};

std::optional<Element> parse(const QString &line)
{
    const QStringList fields = line.split(u'|');
    if (fields.size() != 4)
        return std::nullopt;
    const QStringList box = fields[3].split(u',');
    if (box.size() != 4)
        return std::nullopt;
    return Element{fields[0], fields[1], QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()), line};
}

class SmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        const QString dimensions = QRegularExpression(u"dimensions:\\s+(\\d+)x(\\d+)"_s)
                                       .match(TestEnvironment::runProgram(u"xdpyinfo"_s, {}))
                                       .captured(0);
        const QRegularExpressionMatch size = QRegularExpression(u"(\\d+)x(\\d+)"_s).match(dimensions);
        screen = QRect(0, 0, size.captured(1).toInt(), size.captured(2).toInt());
        // Run with ORVELLA_TEST_SCREEN=1024x600x24: a screen lower than the window.
        ASSERT_EQ(screen.size(), QSize(1024, 600)) << qPrintable(dimensions);
    }
    void TearDown() override
    {
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished();
        }
    }

    void start(int step)
    {
        demo.setProcessChannelMode(QProcess::ForwardedChannels);
        demo.start(QStringLiteral(ORVELLA_ONBOARDING_DEMO), {u"--step"_s, QString::number(step)});
        ASSERT_TRUE(demo.waitForStarted());
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            windowId = TestEnvironment::runProgram(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Orvella$"_s})
                           .trimmed().section(u'\n', 0, 0);
            return !windowId.isEmpty();
        }, std::chrono::seconds(30)));
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, windowId}), 0);
        const QString info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, windowId});
        const auto field = [&](const QString &name) {
            return QRegularExpression(name + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
        };
        window = QRect(field(u"Absolute upper-left X"_s), field(u"Absolute upper-left Y"_s), field(u"Width"_s),
                       field(u"Height"_s));
    }

    // The program's elements once one named `needle` is on the bus, with their focus and place.
    QList<Element> elements(const QString &needle)
    {
        QProcess dump;
        dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_TREE), u"orvella-onboarding-demo"_s, needle,
                                          u"--states"_s, u"focused"_s, u"--value"_s, u"extents"_s});
        TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        QList<Element> all;
        for (const QString &line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            if (const std::optional<Element> element = parse(line))
                all.append(*element);
        }
        return all;
    }

    // The control with the focus (the window's frame holds it too: the deepest one), once it is
    // another than `previous` and has stopped moving (a step's controls slide in as it arrives);
    // nothing when the focus stays where it was.
    std::optional<Element> focusedAfter(const QString &needle, const QString &previous)
    {
        std::optional<Element> found;
        QString last;
        TestEnvironment::waitFor([&] {
            std::optional<Element> focused;
            for (const Element &element : elements(needle)) {
                if (element.line.section(u'|', 2, 2) == u"focused"_s && element.role != u"frame"_s)
                    focused = element;
            }
            const QString line = focused ? focused->line : QString();
            const bool settled = focused && line != previous && line == last;
            last = line;
            if (settled)
                found = focused;
            return settled;
        }, std::chrono::seconds(30));
        return found;
    }

    static void key(const QString &keys)
    {
        ASSERT_TRUE(PersonKeys::press(keys));
    }

    QProcess demo;
    QString windowId;
    QRect screen;
    QRect window;
};

TEST_F(SmallScreen, EveryStepFitsAndItsControlsScrollIntoSight)
{
    const struct
    {
        int step;
        const char16_t *mainButton;
        bool focusable; // false: disabled until the step's task is done
    } steps[] = {
        {0, u"Continue without an account", true},
        {1, u"Let’s go", true},
        {2, u"Auto-detect", true},
        // The session's accessibility switch is off: the button waits for it.
        {4, u"Turn on Accessibility to continue", false},
        {5, u"Continue", true},
        {6, u"Continue", false},
        {7, u"Continue", false},
        {8, u"Continue", true},
        {10, u"Continue", true},
        {11, u"Start dictating", true},
    };
    for (const auto &row : steps) {
        const QString mainButton = QString::fromUtf16(row.mainButton);
        SCOPED_TRACE(testing::Message() << "step " << row.step);
        start(row.step);
        if (HasFatalFailure())
            return;
        // Inside the screen (as high as it, since the window is higher), never cut off.
        EXPECT_TRUE(screen.contains(window)) << window.x() << "," << window.y() << " " << window.width() << "x"
                                             << window.height();
        EXPECT_EQ(window.height(), screen.height());

        // Tab through the step: each control that takes the focus lies inside the window.
        bool reached = false;
        QStringList seen;
        std::optional<Element> focused = focusedAfter(mainButton, {});
        ASSERT_TRUE(focused) << "nothing has the focus on arrival";
        for (int press = 0; press < 12 && focused && !seen.contains(focused->line); ++press) {
            seen.append(focused->line);
            EXPECT_TRUE(window.contains(focused->extents)) << qPrintable(focused->line);
            if (focused->name == mainButton) {
                reached = true;
                break;
            }
            key(u"Tab"_s);
            focused = focusedAfter(mainButton, focused->line);
        }
        if (row.focusable) {
            EXPECT_TRUE(reached) << qPrintable(seen.join(u'\n'));
        } else {
            // Scrolled to the end with the wheel, the disabled button is in sight.
            QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(window.center().x()),
                                             QString::number(window.center().y())});
            for (int i = 0; i < 15; ++i)
                QProcess::execute(u"xdotool"_s, {u"click"_s, u"5"_s});
            std::optional<Element> button;
            EXPECT_TRUE(TestEnvironment::waitFor([&] {
                for (const Element &element : elements(mainButton)) {
                    if (element.name == mainButton && element.role == u"push button"_s)
                        button = element;
                }
                return button && window.contains(button->extents);
            }, std::chrono::seconds(30))) << (button ? qPrintable(button->line) : "no button");
        }
        demo.kill();
        demo.waitForFinished();
    }
}

// The steps walked one after another in one window, by keyboard: each arrives at its top (its
// heading inside the window, whatever the step before left scrolled), with its focused control
// in sight too.
TEST_F(SmallScreen, StepsWalkedInOneWindowEachArriveAtTheirTop)
{
    const struct
    {
        int from;
        QList<std::pair<const char16_t *, const char16_t *>> steps; // heading, focused control
    } walks[] = {
        {1, {{u"Talk, and it types.", u"Let’s go"}, {u"Pick your language", u"Auto-detect"}, {u"Two quick permissions", nullptr}}},
        {6, {{u"Give it a try", u"Skip for now"}, {u"Teach it your voice", u"Skip for now"},
             {u"Everything you need", u"Continue"}}},
    };
    for (const auto &walk : walks) {
        SCOPED_TRACE(testing::Message() << "from step " << walk.from);
        start(walk.from);
        if (HasFatalFailure())
            return;
        for (const auto &[headingText, focusText] : walk.steps) {
            const QString heading = QString::fromUtf16(headingText);
            SCOPED_TRACE(qPrintable(heading));
            std::optional<Element> title;
            ASSERT_TRUE(TestEnvironment::waitFor([&] {
                for (const Element &element : elements(heading)) {
                    if (element.name.startsWith(heading) && element.role == u"heading"_s)
                        title = element;
                }
                return title.has_value();
            }, std::chrono::seconds(30))) << "the step never arrived";
            // Its focused control once it has stopped moving, and the heading then.
            std::optional<Element> focused = focusedAfter(heading, {});
            ASSERT_TRUE(focused);
            if (focusText)
                EXPECT_EQ(focused->name, QString::fromUtf16(focusText));
            for (const Element &element : elements(heading)) {
                if (element.name.startsWith(heading) && element.role == u"heading"_s)
                    title = element;
            }
            EXPECT_TRUE(window.contains(title->extents)) << qPrintable(title->line);
            EXPECT_TRUE(window.contains(focused->extents)) << qPrintable(focused->line);
            if (focusText)
                key(u"Return"_s);
        }
        demo.kill();
        demo.waitForFinished();
    }
}

// The language chosen on the grid's last row, come back to with "Back": the step brings its card
// into sight inside the window, once the grid has its final height.
TEST_F(SmallScreen, AChosenLanguageIsInSightWhenTheUserComesBack)
{
    const QString language = u"Catalan"_s; // the grid's last card
    start(2);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<Element> focused = focusedAfter(u"Auto-detect"_s, {});
    ASSERT_TRUE(focused);
    // Tab to the grid (past Auto-detect and the search field), then down its left column.
    for (int press = 0; press < 3 && focused && focused->name != u"English"_s; ++press) {
        key(u"Tab"_s);
        focused = focusedAfter(u"Auto-detect"_s, focused->line);
    }
    for (int press = 0; press < 12 && focused && focused->name != language; ++press) {
        key(u"Down"_s);
        focused = focusedAfter(u"Auto-detect"_s, focused->line);
    }
    ASSERT_TRUE(focused && focused->name == language) << (focused ? qPrintable(focused->line) : "nothing focused");
    PersonKeys::rest(std::chrono::milliseconds(500));
    key(u"space"_s); // chosen: the next step comes

    std::optional<Element> back;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        for (const Element &element : elements(u"Two quick permissions"_s)) {
            if (element.name == u"Back"_s && element.role == u"push button"_s)
                back = element;
        }
        return back.has_value();
    }, std::chrono::seconds(60))) << "the next step never came";
    PersonKeys::rest(std::chrono::milliseconds(600));
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(back->extents.center().x()),
                                               QString::number(back->extents.center().y()), u"click"_s, u"1"_s}), 0);

    // The card once it has stopped moving (the step slides in).
    std::optional<Element> card;
    QString last;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        std::optional<Element> now;
        for (const Element &element : elements(u"Pick your language"_s)) {
            if (element.name == language)
                now = element;
        }
        const bool settled = now && now->line == last;
        last = now ? now->line : QString();
        card = now;
        return settled;
    }, std::chrono::seconds(60))) << "the step did not come back with its card";
    EXPECT_TRUE(window.contains(card->extents)) << qPrintable(card->line) << " in a window at " << window.y() << "+"
                                                << window.height();
}

} // namespace
