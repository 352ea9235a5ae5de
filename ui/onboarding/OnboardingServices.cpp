/*
 * Fills the onboarding's service table with the app's shared objects, wrapped in callables.
 */
#include "OnboardingServices.h"

#include "BackendClient.h"
#include "Config.h"
#include "KeychainHelper.h"
#include "Tasks.h"

#include <QSettings>

OnboardingServices OnboardingServices::defaults()
{
    // The lambdas look up their shared object at each call, while SignInProviders::shared() runs
    // right here, when the table is built.
    return {
        .config = []() -> Config & { return Config::shared(); },
        .keychainLoad = [](const QString &key) { return KeychainHelper::load(key); },
        .keychainSave = [](const QString &key, const QString &value) { KeychainHelper::save(key, value); },
        .backend = []() -> BackendClient & { return BackendClient::shared(); },
        .runInBackground = [](std::function<void()> work) { runTask(std::move(work)); },
        .signIn = SignInProviders::shared(),
        .setPreference = [](const QString &key, bool value) { QSettings().setValue(key, value); },
    };
}
