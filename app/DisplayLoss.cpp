#include "DisplayLoss.h"

#include "AppLog.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QtMessageHandler previousHandler = nullptr;
std::function<void()> *endingWork = nullptr;

// 0: the display is there; 1: the ending was handed to the main thread; 2: it runs there.
std::atomic<int> state{0};

[[noreturn]] void runEnding()
{
    Tasks::markEventLoopUnusable();
    appLog(u"[Murmo] The display has ended: saving what is recorded before the program ends"_s);
    if (endingWork && *endingWork)
        (*endingWork)();
    appLog(u"[Murmo] Ended with the display"_s);
    appLogFlush(); // _Exit skips the exit handler that writes the log's queue
    std::_Exit(1);
}

void displayLost()
{
    if (Tasks::isMainThread()) {
        if (state.exchange(2) != 2)
            runEnding();
        return;
    }
    int none = 0;
    if (state.compare_exchange_strong(none, 1)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (state.exchange(2) != 2)
                    runEnding();
            },
            Qt::QueuedConnection);
    }
    // This thread would end the process now: it waits for the main thread's ending, which does.
    for (;;)
        ::pause();
}

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    if (type == QtWarningMsg && DisplayLoss::isDisplayLossMessage(message))
        displayLost();
}

} // namespace

namespace DisplayLoss {

bool isDisplayLossMessage(const QString &message)
{
    return message.startsWith(u"The X11 connection broke"_s);
}

void install(std::function<void()> ending)
{
    endingWork = new std::function<void()>(std::move(ending)); // never destroyed: used at the very end
    previousHandler = qInstallMessageHandler(watch);
}

} // namespace DisplayLoss
