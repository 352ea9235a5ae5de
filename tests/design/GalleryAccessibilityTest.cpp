// Runs orvella-gallery on the session's X server with accessibility on, reads its accessible
// tree from the AT-SPI bus (atspi_dump.py) and drives its controls from the keyboard (the
// tests' key tool).
#include "PersonKeys.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each wait below lasts until its event (the gallery on the bus, a control activated) and ends
// at once if the gallery does; its bound is one only a fault reaches. On a machine busy with
// other work the gallery took over 30 s to reach the bus.
constexpr std::chrono::milliseconds kFaultBound = 10min;

class GalleryAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        env.insert(u"ORVELLA_REDUCE_MOTION"_s, u"1"_s);
        gallery_.setProcessEnvironment(env);
        gallery_.start(QStringLiteral(ORVELLA_GALLERY), {u"--page"_s, u"components"_s});
        ASSERT_TRUE(gallery_.waitForStarted());
    }

    void TearDown() override
    {
        if (gallery_.state() != QProcess::NotRunning) {
            gallery_.kill();
            gallery_.waitForFinished();
        }
    }

    // How the gallery ended, for a failure's message.
    std::string galleryEnd()
    {
        log_ += QString::fromLocal8Bit(gallery_.readAllStandardError());
        const QString how = gallery_.exitStatus() == QProcess::CrashExit
                                ? u"killed by signal %1"_s.arg(gallery_.exitCode())
                                : u"exit status %1"_s.arg(gallery_.exitCode());
        return ("the gallery ended (" + how + "): " + log_).toStdString();
    }

    // Runs one of the test's AT-SPI scripts against the gallery to its end (it waits for the
    // gallery on the bus); its output, or an empty list with a failure when it did not end with
    // status 0.
    QStringList runScript(const QString &script, const QStringList &arguments)
    {
        QProcess python;
        python.start(u"/usr/bin/python3"_s, QStringList{script} + arguments);
        TestEnvironment::waitFor([&] {
            return python.state() == QProcess::NotRunning || gallery_.state() == QProcess::NotRunning;
        }, kFaultBound);
        if (python.state() != QProcess::NotRunning) {
            python.kill();
            python.waitForFinished();
            ADD_FAILURE() << (gallery_.state() == QProcess::NotRunning ? galleryEnd() : "the script never ended")
                          << "\n" << python.readAllStandardError().toStdString();
            return {};
        }
        if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
            ADD_FAILURE() << python.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // One line per accessible element: "role|name|states|actions", indented by depth.
    QStringList accessibleTree()
    {
        QStringList lines;
        for (const QString &line : runScript(QStringLiteral(ORVELLA_ATSPI_DUMP), {u"orvella-gallery"_s}))
            lines.append(line.trimmed());
        return lines;
    }

    // The element with this role and name, or an empty list.
    static QStringList element(const QStringList &tree, const QString &role, const QString &name)
    {
        for (const QString &line : tree) {
            const QStringList fields = line.split(u'|');
            if (fields.size() == 4 && fields[0] == role && fields[1] == name)
                return fields;
        }
        return {};
    }

    // Taps each key in turn at a person's pace, in the gallery's window made active first.
    void keys(const QStringList &names)
    {
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--name"_s, u"Orvella design kit"_s,
                                           u"windowactivate"_s, u"--sync"_s}, nullptr, kFaultBound));
        QStringList steps;
        for (const QString &name : names)
            steps << u"down"_s << name << u"wait"_s << u"90"_s << u"up"_s << name << u"wait"_s << u"60"_s;
        ASSERT_TRUE(PersonKeys::send(steps, 150ms * names.size()));
    }

    // Waits until the gallery has logged "activated TITLE" for each title, in this order.
    bool activated(const QStringList &titles)
    {
        QStringList seen;
        TestEnvironment::waitFor([&] {
            log_ += QString::fromLocal8Bit(gallery_.readAllStandardError());
            seen.clear();
            for (const QString &line : log_.split(u'\n'))
                if (const qsizetype at = line.indexOf(u"activated "_s); at >= 0)
                    seen.append(line.mid(at + 10).trimmed());
            return seen.size() >= titles.size() || gallery_.state() == QProcess::NotRunning;
        }, kFaultBound);
        EXPECT_EQ(seen, titles) << (gallery_.state() == QProcess::NotRunning ? galleryEnd() : log_.toStdString());
        return seen == titles;
    }

    QProcess gallery_;
    QString log_;
};

TEST_F(GalleryAccessibilityTest, EveryControlHasItsNameRoleStateAndAction)
{
    const QStringList tree = accessibleTree();
    ASSERT_FALSE(tree.isEmpty());
    struct Case { QString role; QString name; bool enabled; };
    const Case cases[] = {
        {u"push button"_s, u"Dark"_s, true},
        {u"push button"_s, u"Soft pressed"_s, true},
        {u"push button"_s, u"Disabled"_s, false},
        {u"link"_s, u"Skip for now"_s, true},
        {u"push button"_s, u"Back"_s, true},
        // The kit's back button is named by its caller: two on one screen read apart.
        {u"push button"_s, u"Back to language"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList e = element(tree, c.role, c.name);
        ASSERT_EQ(e.size(), 4) << tree.join(u'\n').toStdString();
        const QStringList states = e[2].split(u',');
        EXPECT_EQ(states.contains(u"enabled"_s), c.enabled) << e[2].toStdString();
        EXPECT_EQ(states.contains(u"sensitive"_s), c.enabled) << e[2].toStdString();
        EXPECT_EQ(states.contains(u"focusable"_s), c.enabled) << e[2].toStdString();
        // A disabled control offers nothing to press.
        EXPECT_EQ(e[3].split(u',').contains(u"Press"_s), c.enabled) << e[3].toStdString();
    }
    // Pictures and texts are labelled; a view's inner texts are not read out one by one.
    EXPECT_EQ(element(tree, u"progress bar"_s, u"99%"_s).size(), 4);
    EXPECT_EQ(element(tree, u"label"_s, u"Step 3 of 5"_s).size(), 4);
    EXPECT_EQ(element(tree, u"label"_s, u"Dark"_s).size(), 0);
}

TEST_F(GalleryAccessibilityTest, TabReachesEnabledControlsAndSpaceOrEnterActivatesThem)
{
    ASSERT_FALSE(accessibleTree().isEmpty());   // the window is up
    // Tab order follows the page: nine enabled buttons, the disabled one is skipped, then the
    // links and the back buttons.
    keys({u"Tab"_s, u"space"_s, u"Tab"_s, u"Return"_s});
    ASSERT_TRUE(activated({u"Dark"_s, u"Dark hover"_s}));
    keys({u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"space"_s});
    ASSERT_TRUE(activated({u"Dark"_s, u"Dark hover"_s, u"Skip for now"_s}));
    keys({u"Tab"_s, u"Tab"_s, u"KP_Enter"_s});
    EXPECT_TRUE(activated({u"Dark"_s, u"Dark hover"_s, u"Skip for now"_s, u"Back"_s}));
}

TEST_F(GalleryAccessibilityTest, ADisabledButtonIsAnnouncedAtOnce)
{
    // "Switch the next one" flips the enabled state of "Switched"; each change reaches the
    // accessibility bus as live state events, without anyone reading the tree again.
    const QStringList seen = runScript(QStringLiteral(ORVELLA_ATSPI_STATE_EVENTS),
                                       {u"orvella-gallery"_s, u"Switch the next one"_s, u"Switched"_s});
    EXPECT_EQ(seen, (QStringList{u"enabled 0"_s, u"sensitive 0"_s, u"enabled 1"_s, u"sensitive 1"_s}));
}

} // namespace
