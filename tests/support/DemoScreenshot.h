#pragma once

// Pictures drawn by the development programs (`--screenshot FILE`) on the test session's X
// server, for the tests that look at them.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// Runs `program` with `args` plus `--screenshot file` on the xcb platform (the session's X
// server; up to 90 s) and returns the picture it wrote as RGB32: a null image when it wrote
// none. The file stays, for looking at.
inline QImage demoScreenshot(const QString &program, QStringList args, const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    demo.setProcessEnvironment(env);
    args << QStringLiteral("--screenshot") << file;
    demo.start(program, args);
    EXPECT_TRUE(demo.waitForFinished(90'000)) << program.toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `image` have the colour `colour` (alpha ignored).
inline int countPixels(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}
