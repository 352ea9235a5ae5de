#pragma once

#include "AudioInputEngine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The system's input devices as the recorder sees them: which one is the default, what it is
// called, whether it is external, change events, and engines that capture it. Implemented by
// the platform layer (platform/pulse/PulseAudioDevices); tests give the recorder a fake one.
//
// A device identifier is a non-empty string that stays the same while the device exists; an
// empty identifier means "no device". Every query blocks until the sound server answers (a
// second at most) and may be called from any thread except the audio thread; a server that
// cannot be reached answers "no device".
class AudioInputDevices
{
public:
    struct DeviceInfo {
        QString name;          // the name a person reads ("Built-in Audio Analog Stereo")
        bool external = false; // see PulseAudioDevices for what counts as external
        bool monitor = false;  // the monitor of an output: no microphone
    };

    virtual ~AudioInputDevices() = default;

    virtual QString defaultInputDevice() = 0;
    virtual std::optional<DeviceInfo> deviceInfo(const QString &deviceId) = 0;

    // The default input as the server answers for it: its identifier (empty: the server says
    // there is none) and what it says of it (nothing: no such device). Nothing at all when the
    // server could not be reached or did not answer in time, which says nothing of a device.
    struct DefaultInput {
        QString device;
        std::optional<DeviceInfo> info;
    };
    virtual std::optional<DefaultInput> askDefaultInput()
    {
        DefaultInput input{defaultInputDevice(), std::nullopt};
        if (!input.device.isEmpty())
            input.info = deviceInfo(input.device);
        return input;
    }

    // A new engine for the current default input. It never returns null: when there is no
    // device the engine's format has a sample rate of 0 and its kind is None; a monitor gives
    // an engine of kind Monitor that never starts.
    virtual std::shared_ptr<AudioInputEngine> makeEngine() = 0;

    // `listener` runs on the main thread, some time after the default input may have changed
    // (a listener must check for itself whether it did). It is not called after
    // removeListener() returns, when that is called on the main thread. Any thread may add
    // one; adding may ask the sound server (and wait for it), so the program adds off the
    // main thread.
    virtual int addListener(std::function<void()> listener) = 0;
    virtual void removeListener(int token) = 0;
};
