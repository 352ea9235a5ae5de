// Runs orvella-gallery on the session's X server with accessibility on, reads its accessible
// tree from the AT-SPI bus (atspi_dump.py) and drives its controls from the keyboard (xdotool).
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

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

    // One line per accessible element: "role|name|states|actions", indented by depth.
    QStringList accessibleTree()
    {
        QProcess dump;
        dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_DUMP), u"orvella-gallery"_s});
        EXPECT_TRUE(dump.waitForFinished(60'000));
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        QStringList lines;
        for (const QString &line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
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

    void keys(const QStringList &names)
    {
        QProcess xdotool;
        xdotool.start(u"xdotool"_s, QStringList{u"search"_s, u"--sync"_s, u"--name"_s, u"Orvella design kit"_s,
                                                u"windowactivate"_s, u"--sync"_s, u"key"_s, u"--delay"_s, u"60"_s}
                                        + names);
        ASSERT_TRUE(xdotool.waitForFinished(30'000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    // Waits until the gallery has logged "activated TITLE" for each title, in this order.
    bool activated(const QStringList &titles)
    {
        QElapsedTimer timer;
        timer.start();
        QStringList seen;
        while (timer.elapsed() < 30'000) {
            gallery_.waitForReadyRead(100);
            log_ += QString::fromLocal8Bit(gallery_.readAllStandardError());
            seen.clear();
            for (const QString &line : log_.split(u'\n'))
                if (const qsizetype at = line.indexOf(u"activated "_s); at >= 0)
                    seen.append(line.mid(at + 10).trimmed());
            if (seen.size() >= titles.size())
                break;
        }
        EXPECT_EQ(seen, titles) << log_.toStdString();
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
    QProcess events;
    events.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STATE_EVENTS), u"orvella-gallery"_s,
                                         u"Switch the next one"_s, u"Switched"_s});
    ASSERT_TRUE(events.waitForFinished(60'000));
    ASSERT_EQ(events.exitCode(), 0) << events.readAllStandardError().toStdString();
    const QStringList seen = QString::fromUtf8(events.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(seen, (QStringList{u"enabled 0"_s, u"sensitive 0"_s, u"enabled 1"_s, u"sensitive 1"_s}));
}

} // namespace
