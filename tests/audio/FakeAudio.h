#pragma once

// Fakes for the recorder's environment: input devices, engines fed by hand, a manual clock
// with a scheduler that runs deferred work when the test advances time, and a chunk-write
// queue the test can hold back.

#include "AudioRecorder.h"

#include <QStringList>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class FakeEngine final : public AudioInputEngine
{
public:
    FakeEngine(QString device, Format format, bool monitor = false, bool unanswered = false)
        : device_(std::move(device)), format_(format), monitor_(monitor), unanswered_(unanswered)
    {
    }

    Format format() const override { return format_; }
    QString deviceId() const override { return device_; }
    InputKind inputKind() const override
    {
        return unanswered_ ? InputKind::Unanswered : monitor_ ? InputKind::Monitor : AudioInputEngine::inputKind();
    }
    void installTap(std::size_t frames, Tap tap) override
    {
        tapFrames = frames;
        tap_ = std::move(tap);
    }
    void removeTap() override
    {
        tap_ = nullptr;
        ++tapRemovals;
    }
    bool start(QString *error) override
    {
        ++starts;
        if (failStarts > 0) {
            --failStarts;
            *error = QStringLiteral("device busy");
            return false;
        }
        running_ = true;
        return true;
    }
    void stop() override
    {
        ++stops;
        running_ = false;
    }
    bool isRunning() const override { return running_; }

    // Delivers one buffer the way a running device does (nothing while stopped).
    void feed(const std::vector<float> &samples)
    {
        if (running_ && tap_)
            tap_(samples.data(), samples.size());
    }
    bool hasTap() const { return bool(tap_); }

    int starts = 0;
    int stops = 0;
    int tapRemovals = 0;
    int failStarts = 0;
    std::size_t tapFrames = 0;

private:
    QString device_;
    Format format_;
    bool monitor_ = false;
    bool unanswered_ = false;
    Tap tap_;
    bool running_ = false;
};

class FakeDevices final : public AudioInputDevices
{
public:
    struct Device {
        QString name;
        bool external = false;
        AudioInputEngine::Format format{48000, 1};
        bool monitor = false; // what an output plays, not a microphone
    };

    QString defaultInputDevice() override { return defaultDevice; }
    std::optional<DeviceInfo> deviceInfo(const QString &id) override
    {
        const auto it = devices.find(id);
        if (it == devices.end())
            return std::nullopt;
        return DeviceInfo{it->second.name, it->second.external, it->second.monitor};
    }
    std::optional<DefaultInput> askDefaultInput() override
    {
        if (silent)
            return std::nullopt;
        return AudioInputDevices::askDefaultInput();
    }
    std::shared_ptr<AudioInputEngine> makeEngine() override
    {
        ++made;
        if (silent)
            return std::make_shared<FakeEngine>(QString(), AudioInputEngine::Format{}, false, true);
        const auto it = devices.find(defaultDevice);
        const AudioInputEngine::Format format = it == devices.end() ? AudioInputEngine::Format{} : it->second.format;
        auto engine = std::make_shared<FakeEngine>(defaultDevice, format, it != devices.end() && it->second.monitor);
        engines.push_back(engine);
        return engine;
    }
    int addListener(std::function<void()> listener) override
    {
        listeners[nextToken] = std::move(listener);
        return nextToken++;
    }
    void removeListener(int token) override { listeners.erase(token); }

    // Makes `id` the default and tells the listeners, as the sound server's event does.
    void switchDefault(const QString &id)
    {
        defaultDevice = id;
        const auto copy = listeners;
        for (const auto &entry : copy)
            entry.second();
    }
    FakeEngine &lastEngine() { return *engines.back(); }

    QString defaultDevice;
    bool silent = false; // the server does not answer: no engine, no default input known
    std::map<QString, Device> devices;
    std::vector<std::shared_ptr<FakeEngine>> engines;
    int made = 0; // engines asked for, a silent server's included
    std::map<int, std::function<void()>> listeners;
    int nextToken = 1;
};

// Time that moves only when the test says so; deferred work runs in due order.
class ManualTime
{
public:
    AudioRecorder::Clock::time_point now() const
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void schedule(int delayMs, std::function<void()> work)
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({now_ + std::chrono::milliseconds(delayMs), sequence_++, std::move(work)});
    }
    // Moves the clock forward, running every item that falls due on the way.
    void advance(std::chrono::milliseconds step)
    {
        const auto end = now() + step;
        for (;;) {
            Item item;
            {
                std::lock_guard lock(mutex_);
                auto due = std::min_element(pending_.begin(), pending_.end(), [](const Item &a, const Item &b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
                if (due == pending_.end() || due->due > end) {
                    now_ = end;
                    return;
                }
                item = std::move(*due);
                pending_.erase(due);
                now_ = std::max(now_, item.due);
            }
            item.work();
        }
    }
    std::size_t pendingCount() const
    {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    struct Item {
        AudioRecorder::Clock::time_point due;
        quint64 sequence = 0;
        std::function<void()> work;
    };
    mutable std::mutex mutex_;
    AudioRecorder::Clock::time_point now_{std::chrono::seconds(1000)};
    quint64 sequence_ = 0;
    std::vector<Item> pending_;
};

// Chunk writes either run at once or wait until the test releases them.
class ChunkWrites
{
public:
    void submit(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex_);
            ++submitted;
            if (holdBack) {
                queue_.push_back(std::move(work));
                return;
            }
        }
        work(); // outside the lock: the write takes the recorder's lock
    }
    bool runOne()
    {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }
    bool holdBack = false;
    int submitted = 0;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// Everything a recorder test needs, wired together.
struct FakeAudio {
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    ManualTime time;
    ChunkWrites writes;
    ChunkWrites preparations; // background engine preparations, held until the test runs them
    int sleeps = 0;

    FakeAudio()
    {
        devices->devices[QStringLiteral("builtin")] = {QStringLiteral("Built-in Microphone"), false, {48000, 2}};
        devices->devices[QStringLiteral("usb")] = {QStringLiteral("USB Headset"), true, {48000, 1}};
        devices->devices[QStringLiteral("usb2")] = {QStringLiteral("Webcam"), true, {16000, 1}};
        devices->devices[QStringLiteral("speakers.monitor")] = {QStringLiteral("Monitor of Speakers"), false, {48000, 2}, true};
        devices->defaultDevice = QStringLiteral("builtin");
        preparations.holdBack = true;
    }

    AudioRecorder::Environment environment()
    {
        AudioRecorder::Environment env;
        env.devices = devices;
        env.schedule = [this](int delayMs, const QObject *, std::function<void()> work) { time.schedule(delayMs, std::move(work)); };
        env.now = [this] { return time.now(); };
        env.sleep = [this](std::chrono::milliseconds) { ++sleeps; };
        env.runChunkWrite = [this](std::function<void()> work) { writes.submit(std::move(work)); };
        env.runPreparation = [this](std::function<void()> work) { preparations.submit(std::move(work)); };
        env.runBufferPreparation = [](std::function<void()> work) { work(); };
        env.runDeviceQuery = [](std::function<void()> work) { work(); };
        return env;
    }
};
