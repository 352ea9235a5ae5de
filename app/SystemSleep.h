#pragma once

#include <QObject>

#include <functional>

// The computer is about to sleep: logind's `PrepareForSleep(true)` on the system bus. Without
// a system bus (containers, some test sessions) nothing is reported.
namespace SystemSleep {
// `willSleep` runs on the main thread before every sleep, as long as `context` lives.
void watch(QObject *context, std::function<void()> willSleep);
} // namespace SystemSleep

// The receiver of the signal (internal).
class SystemSleepReceiver final : public QObject
{
    Q_OBJECT
public:
    SystemSleepReceiver(std::function<void()> willSleep, QObject *parent)
        : QObject(parent), willSleep_(std::move(willSleep)) {}
public slots:
    void prepareForSleep(bool start)
    {
        if (start && willSleep_)
            willSleep_();
    }
private:
    std::function<void()> willSleep_;
};
