#include "HomeServices.h"

#include "AudioRecorder.h"
#include "BackendClient.h"
#include "CallDetector.h"
#include "Config.h"
#include "DictionaryDialogs.h"
#include "KeychainHelper.h"
#include "LocalTranscriber.h"
#include "MeetingModeController.h"
#include "NotificationCenter.h"
#include "SnippetStore.h"
#include "SyncProfileTask.h"
#include "Tasks.h"
#include "VocabularyStore.h"
#include "WhisperPipeline.h"

#include <chrono>
#include <thread>

bool HomeServices::setUpOnDeviceModelWith(LocalTranscriber &transcriber)
{
    // A set-up started elsewhere (the warm-up at start, another window) makes setup() return
    // at once; this one then waits for that set-up as long as it runs: its download is bounded
    // by the HTTP client's own timeouts.
    try {
        transcriber.setup();
    } catch (...) {
        return false; // logged by the transcriber
    }
    while (!transcriber.pipeline() && transcriber.isSettingUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return transcriber.pipeline() != nullptr;
}

HomeServices HomeServices::real()
{
    HomeServices services;
    services.config = &Config::shared();
    services.notifications = &NotificationCenter::shared();
    services.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    services.keychainRemove = [](const QString &key) { KeychainHelper::remove(key); };
    services.vocabulary = []() -> VocabularyStore & { return VocabularyStore::shared(); };
    services.setUpOnDeviceModel = [] { return setUpOnDeviceModelWith(LocalTranscriber::shared()); };
    services.snippets = []() -> SnippetStore & { return SnippetStore::shared(); };
    services.chooseGlossaryFile = DictionaryDialogs::chooseGlossaryFile;
    services.showInformation = DictionaryDialogs::showInformation;
    services.setOnDeviceProgress = [](std::function<void(const QString &, double)> receiver) {
        LocalTranscriber::setOnProgress(std::move(receiver));
    };
    services.isOnDeviceModelDownloaded = [] { return LocalTranscriber::isModelDownloaded(); };
    services.onDeviceModelSupported = [] { return WhisperPipeline::processorSupported(); };
    services.meetings = []() -> MeetingModeController & { return MeetingModeController::shared(); };
    services.refreshCallDetection = [] { CallDetector::shared().refresh(); };
    // The recorder's own facts, kept as the default source changes: no sound-server call per read.
    services.defaultInputDeviceName = [] { return AudioRecorder::defaultInputFacts().name; };
    services.isExternalInputDevice = [] { return AudioRecorder::defaultInputFacts().external; };
    services.syncProfile = [] { syncProfileTask(BackendClient::shared(), Config::shared().snapshot()); };
    return services;
}
