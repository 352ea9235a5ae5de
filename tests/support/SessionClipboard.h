#pragma once

// The clipboard of the test session's X server, seen from a test: reading and setting it
// through xclip (another X client), and waiting until a window has fetched what this process
// pasted.
#include "TestEnvironment.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// What the clipboard holds now, as xclip reads it. The event loop runs meanwhile: this process
// may be the owner that must answer.
inline QByteArray xclipGet(const QString &type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), type, QStringLiteral("-o")});
    TestEnvironment::waitFor([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.readAllStandardOutput();
}

// Puts `data` on the clipboard from xclip, which stays in the background as its owner. xclip
// forks before it takes the clipboard: wait until it answers, as a user's copy made before the
// dictation would.
inline void xclipSet(const QByteArray &data, const QString &type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), type, QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(data);
    xclip.closeWriteChannel();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return xclip.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return xclipGet(type) == data; }));
}

// Counts the requests for our clipboard that reach this process (SelectionRequest, X event 30).
class SelectionRequests final : public QAbstractNativeEventFilter
{
public:
    SelectionRequests() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~SelectionRequests() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "xcb_generic_event_t" && (*static_cast<const quint8 *>(message) & 0x7f) == 30)
            ++count;
        return false;
    }
    int count = 0;
};

// Asking a window for its text blocks this process, which must first answer the window's
// request for the pasted text (else both wait until the window gives the paste up). Runs the
// event loop until the requests have stopped for 200 ms after the first one (at most 5 s).
inline void waitUntilPasteFetched(const SelectionRequests &requests)
{
    int seen = requests.count;
    bool asked = false;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 5000 && !(asked && quiet.elapsed() > 200)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (requests.count != seen) {
            seen = requests.count;
            asked = true;
            quiet.restart();
        }
    }
}
