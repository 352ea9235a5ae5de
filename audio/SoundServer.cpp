#include "SoundServer.h"

#include <mutex>

namespace {

class NoInputEngine final : public AudioInputEngine
{
public:
    Format format() const override { return {}; }
    QString deviceId() const override { return {}; }
    void installTap(std::size_t, Tap) override {}
    void removeTap() override {}
    bool start(QString *error) override
    {
        *error = QStringLiteral("no input device");
        return false;
    }
    void stop() override {}
    bool isRunning() const override { return false; }
};

// Nothing ever changes here, so listeners are dropped uncalled and they all get the same id, which
// removal ignores.
class NoInputDevices final : public AudioInputDevices
{
public:
    QString defaultInputDevice() override { return {}; }
    std::optional<DeviceInfo> deviceInfo(const QString &) override { return std::nullopt; }
    std::shared_ptr<AudioInputEngine> makeEngine() override { return std::make_shared<NoInputEngine>(); }
    int addListener(std::function<void()>) override { return 1; }
    void removeListener(int) override {}
};

// Both starts report the same error, which the call-audio sources return from their own start()
// without keeping the capture.
class NoMonitorCapture final : public AudioMonitorCapture
{
public:
    std::optional<AppAudioError> startTap(const std::set<std::uint32_t> &) override { return failure(); }
    std::optional<AppAudioError> startWholeOutput() override { return failure(); }
    void stop() override {}

private:
    static AppAudioError failure() { return AppAudioError::soundServer(AppAudioError::Step::creatingCaptureDevice, 0); }
};

class NoSoundServer final : public AudioBackend
{
public:
    std::shared_ptr<AudioInputDevices> inputDevices() override { return devices_; }
    std::unique_ptr<AudioMonitorCapture> makeMonitorCapture(AudioMonitorCapture::Handlers) override
    {
        return std::make_unique<NoMonitorCapture>();
    }
    std::vector<SoundServerClient> clients() override { return {}; }

private:
    const std::shared_ptr<AudioInputDevices> devices_ = std::make_shared<NoInputDevices>();
};

std::mutex &backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference is to the slot itself, so callers hold backendMutex() for as long as they use it.
std::shared_ptr<AudioBackend> &installed()
{
    static std::shared_ptr<AudioBackend> backend;
    return backend;
}

} // namespace

namespace SoundServer {

void install(std::shared_ptr<AudioBackend> backend)
{
    std::lock_guard lock(backendMutex());
    // If nobody else holds the previous backend, it is destroyed here under the lock, so its
    // destructor must not call install() or backend().
    installed() = std::move(backend);
}

std::shared_ptr<AudioBackend> backend()
{
    std::lock_guard lock(backendMutex());
    // none() takes no lock, so calling it with the mutex held cannot deadlock. The result is
    // stored, so later queries share one object until the next install.
    if (!installed())
        installed() = none();
    return installed();
}

std::shared_ptr<AudioBackend> none()
{
    return std::make_shared<NoSoundServer>();
}

} // namespace SoundServer
