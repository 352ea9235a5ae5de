#include "ReduceMotion.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ReduceMotionTest, ReadsEachSourcesAnswer)
{
    EXPECT_EQ(ReduceMotion::fromEnvironment("1"), true);
    EXPECT_EQ(ReduceMotion::fromEnvironment(" off\n"), false);
    EXPECT_EQ(ReduceMotion::fromEnvironment(""), std::nullopt);
    EXPECT_EQ(ReduceMotion::fromEnvironment("maybe"), std::nullopt);

    // GNOME's key says whether animations are on: reduce motion is its opposite.
    EXPECT_EQ(ReduceMotion::fromGsettingsOutput("false\n"), true);
    EXPECT_EQ(ReduceMotion::fromGsettingsOutput("true\n"), false);
    EXPECT_EQ(ReduceMotion::fromGsettingsOutput("No such key\n"), std::nullopt);
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations(QVariant(false)), true);
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations(QVariant(u"false"_s)), std::nullopt);

    // KDE: a factor of 0 turns animations off; anything else leaves them on.
    EXPECT_EQ(ReduceMotion::fromKdeAnimationFactor(u"0"_s), true);
    EXPECT_EQ(ReduceMotion::fromKdeAnimationFactor(u"0.0"_s), true);
    EXPECT_EQ(ReduceMotion::fromKdeAnimationFactor(u"0.5"_s), false);
    EXPECT_EQ(ReduceMotion::fromKdeAnimationFactor(QVariant()), std::nullopt);
    EXPECT_EQ(ReduceMotion::fromKdeAnimationFactor(u"fast"_s), std::nullopt);
}

TEST(ReduceMotionTest, EnvironmentOverrideWins)
{
    ReduceMotion &motion = ReduceMotion::shared();
    qputenv("ORVELLA_REDUCE_MOTION", "1");
    motion.refresh();
    EXPECT_TRUE(motion.enabled());

    QSignalSpy changed(&motion, &ReduceMotion::enabledChanged);
    qputenv("ORVELLA_REDUCE_MOTION", "0");
    motion.refresh();
    EXPECT_FALSE(motion.enabled());
    EXPECT_EQ(changed.count(), 1);

    // A KDE user who switched animations off, without the override.
    qunsetenv("ORVELLA_REDUCE_MOTION");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    QFile file(QString::fromLocal8Bit(config) + u"/kdeglobals"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[KDE]\nAnimationDurationFactor=0\n");
    file.close();
    motion.refresh();
    EXPECT_TRUE(motion.enabled());
    file.remove();
    qputenv("ORVELLA_REDUCE_MOTION", "0");
    motion.refresh();
}

// The last source is a program: asking it returns at once, and its answer applies when it comes.
TEST(ReduceMotionTest, GsettingsAnswersWithoutBeingWaitedFor)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // Answers only once the caller has gone on: the file appears after refresh() returned.
    const QString gate = bin.filePath(u"go"_s);
    QFile script(bin.filePath(u"gsettings"_s));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\n"
                                "[ \"$1 $2 $3\" = 'get org.gnome.desktop.interface enable-animations' ] && echo false\n")
                     .arg(gate).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); // no portal
    qunsetenv("ORVELLA_REDUCE_MOTION");

    ReduceMotion &motion = ReduceMotion::shared();
    QSignalSpy changed(&motion, &ReduceMotion::enabledChanged);
    motion.refresh();
    EXPECT_FALSE(motion.enabled()); // motion stays on until the answer

    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(changed.wait(60'000));
    EXPECT_TRUE(motion.enabled()); // GNOME's animations are off

    qputenv("PATH", path);
    qputenv("ORVELLA_REDUCE_MOTION", "0");
    motion.refresh();
}
