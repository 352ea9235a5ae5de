#include "HomeServices.h"

#include "AudioRecorder.h"
#include "BackendClient.h"
#include "CallDetector.h"
#include "Config.h"
#include "KeychainHelper.h"
#include "LocalTranscriber.h"
#include "MeetingModeController.h"
#include "NotificationCenter.h"
#include "Tasks.h"
#include "VocabularyStore.h"
#include "WhisperPipeline.h"

#include <chrono>
#include <thread>

namespace {

// A set-up started elsewhere (the warm-up at start, another window) makes setup() return at
// once; this one then waits for that set-up, polling, as long as it runs: a download of the
// model is bounded by the HTTP client's own timeouts.
bool setUpSharedOnDeviceModel()
{
    LocalTranscriber &transcriber = LocalTranscriber::shared();
    try {
        transcriber.setup();
    } catch (...) {
        return false; // logged by the transcriber
    }
    while (!transcriber.pipeline() && transcriber.isSettingUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return transcriber.pipeline() != nullptr;
}

} // namespace

HomeServices HomeServices::real()
{
    HomeServices services;
    services.config = &Config::shared();
    services.notifications = &NotificationCenter::shared();
    services.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    services.keychainRemove = [](const QString &key) { KeychainHelper::remove(key); };
    services.vocabulary = []() -> VocabularyStore & { return VocabularyStore::shared(); };
    services.setUpOnDeviceModel = setUpSharedOnDeviceModel;
    services.setOnDeviceProgress = [](std::function<void(const QString &, double)> receiver) {
        LocalTranscriber::setOnProgress(std::move(receiver));
    };
    services.isOnDeviceModelDownloaded = [] { return LocalTranscriber::isModelDownloaded(); };
    services.onDeviceModelSupported = [] { return WhisperPipeline::processorSupported(); };
    services.meetings = []() -> MeetingModeController & { return MeetingModeController::shared(); };
    services.refreshCallDetection = [] { CallDetector::shared().refresh(); };
    services.defaultInputDeviceName = [] { return AudioRecorder::defaultInputDeviceName().value_or(QString()); };
    services.isExternalInputDevice = [] { return AudioRecorder::isExternalInputDevice(); };
    services.syncProfile = [] { runTask([] { BackendClient::shared().syncProfile(); }); };
    return services;
}
