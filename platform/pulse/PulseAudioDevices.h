#pragma once

#include "AudioInputDevices.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <map>
#include <memory>
#include <mutex>

class PulseConnection;

// The input devices of the PulseAudio server (or PipeWire's PulseAudio server): device
// identifiers are source names, the default input is the server's default source, and change
// events come from the context subscription (server changes, sources added or removed);
// listeners are called when the default source's name has changed since they last were.
// Listeners are called on the main thread, which never waits for the server for them: the
// default is read on a task after each event. Registering the first listener reads the default
// they are told changes against, and may wait for the server: the program registers on a task.
//
// The connection is made on first use and made again on the next query after the server went
// away; while listeners are registered it is also tried again every second until the server is
// back, so that change events resume after a restart. A server that cannot be reached answers
// "no device". Every query is bounded (PulseConnection::replyTimeout): a server that stops
// answering is abandoned, answers "no device" at once for a few seconds, and is then tried anew.
class PulseAudioDevices final : public AudioInputDevices,
                                public std::enable_shared_from_this<PulseAudioDevices>
{
public:
    // The process's one instance.
    static std::shared_ptr<PulseAudioDevices> shared();

    PulseAudioDevices();
    ~PulseAudioDevices() override;

    QString defaultInputDevice() override;
    std::optional<DeviceInfo> deviceInfo(const QString &deviceId) override;
    std::optional<DefaultInput> askDefaultInput() override;
    std::shared_ptr<AudioInputEngine> makeEngine() override;
    int addListener(std::function<void()> listener) override;
    void removeListener(int token) override;

    // What a source's properties say about it, for isExternal().
    struct SourceTraits {
        QString bus;          // "device.bus": usb, bluetooth, pci, platform, ...
        QString formFactor;   // "device.form_factor": headset, headphone, webcam, internal, ...
        bool isMonitor = false; // the monitor of a sink (what is being played, not a microphone)
    };

    // External means a microphone that can come and go: one on a USB or Bluetooth bus, or a
    // headset, headphone or webcam. A built-in one (pci, platform) is not.
    //
    // Virtual sources count as built-in: a null source, a monitor of a sink (even of a USB or
    // Bluetooth sink, whose properties it copies) and a loopback have no link that could drop
    // or whose Bluetooth headset profile must be kept alive, and calling them external would
    // switch the interface sounds off whenever someone picks one. A filter source (remap,
    // echo cancelling) stands for its master device: deviceInfo() classifies the master instead.
    static bool isExternal(const SourceTraits &traits);

private:
    std::shared_ptr<PulseConnection> connection();
    void deliverEvents();          // main thread
    void retryWhileDisconnected(); // main thread
    void readDefaultInBackground(); // main thread
    void takeDefault(quint64 ticket, bool connected, const QString &current); // main thread

    std::mutex mutex_; // guards connection_ and lastFailedOpen_ (never held while libpulse calls back)
    std::shared_ptr<PulseConnection> connection_;
    std::optional<std::chrono::steady_clock::time_point> lastFailedOpen_;
    static constexpr std::chrono::seconds reopenBackoff{3};

    // The default source the listeners last heard about (listenersMutex_): a burst of server
    // events for one change reaches them once.
    QString lastDefault_;
    quint64 readsAsked_ = 0; // main thread
    quint64 readsTaken_ = 0; // main thread

    // The default source as last read, for defaultInputDevice() at every recording start:
    // asking the server costs a round trip on the main thread (tens of milliseconds on a busy
    // machine). Every server or source event and every new connection moves eventGeneration_
    // on (from the mainloop thread, as libpulse delivers them), which makes the cached name
    // stale, so a change of the default is read anew as soon as its event arrives.
    std::atomic<quint64> eventGeneration_{0};
    std::mutex cacheMutex_;
    QString cachedDefault_;
    quint64 cachedGeneration_ = 0;
    bool cacheValid_ = false;

    std::mutex listenersMutex_;
    std::map<int, std::function<void()>> listeners_;
    int nextToken_ = 1;
    std::atomic<bool> deliveryPending_{false};
};
