#pragma once

#include "OnboardingStepPorts.h"
#include "SignInProviders.h"

#include <QString>

#include <functional>
#include <optional>

class BackendClient;
class Config;

// The engine objects that the onboarding's steps use, handed to every step's view model by its
// factory (OnboardingSteps.h). The composition root (app/WindowServices) fills every member; a
// test fills what its steps use. An empty member is absent: a read gives nothing, an action
// does nothing. Every member is called on the main thread.
struct OnboardingServices
{
    // The settings object (read and written directly, saved with Config::saveInBackground()).
    // The steps that read a setting need it.
    std::function<Config &()> config;
    // The keyring items of the program's service ("contact_email", "google_user_email", ...).
    std::function<std::optional<QString>(const QString &key)> keychainLoad;
    std::function<void(const QString &key, const QString &value)> keychainSave;
    // The backend client. Its operations block: call them only inside runInBackground.
    std::function<BackendClient &()> backend;
    // Runs blocking work off the main thread, not awaited and never cancelled (runTask).
    std::function<void(std::function<void()>)> runInBackground;
    // The Google and Apple sign-in flows (the login step).
    SignInProviders signIn;
    // The program's own preferences beside the settings file (QSettings: ~/.config/Orvella).
    std::function<void(const QString &key, bool value)> setPreference;
    // Posts a program-wide notification (the hotkey listener's pause and resume, the
    // microphone mode's change).
    std::function<void(const QString &name)> post;
    // Tells the user of a failure the step has no room to show, such as a choice the settings
    // file did not take (a desktop notification).
    std::function<void(const QString &summary, const QString &body)> tell;
    // The permission probe, recorder, transcriber, sounds and profession sentence of the
    // permissions, practice and voice-profile steps.
    OnboardingStepPorts steps;
};
