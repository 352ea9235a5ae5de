/*
 * Builds the view models of the settings cards by wrapping the window's services and the settings
 * page in one bundle of callbacks. Each factory calls settingsCardPorts() and hands the result to
 * a new view model, so the models need to know neither the page nor HomeServices. Setting changes
 * go through the page's HomeViewModel and toasts through the page, while most other members are
 * copied straight from the services.
 */
#include "SettingsCardModels.h"

#include "AccountSettingsViewModel.h"
#include "GeneralSettingsViewModel.h"
#include "HomeViewModel.h"
#include "NotificationCenter.h"
#include "SettingsTab.h"
#include "VoiceSettingsViewModel.h"
#include "WritingSettingsViewModel.h"

#include <QPointer>

// `page` is dereferenced at once and must not be null. Its vm() may be null, in which case the
// setting callbacks do nothing. No callback keeps the `services` reference; they hold copies of
// what they need.
SettingsCardPorts settingsCardPorts(const HomeServices &services, SettingsTab *page)
{
    SettingsCardPorts ports;
    // The page outlives its cards' models (it deletes them with the section), and the settings
    // model outlives the page; QPointer keeps a late call harmless all the same.
    QPointer<HomeViewModel> vm = page->vm();
    QPointer<SettingsTab> tab = page;
    // A name Config lacks is a card's mistake: the settings model logs it.
    ports.setSetting = [vm](const QString &setting, const QVariant &value) {
        if (vm)
            vm->setSetting(setting, value);
    };
    ports.setHotkey = [vm](const QString &key) { if (vm) vm->setHotkey(key); };
    ports.setOutputMode = [vm](const QString &mode) {
        if (!vm)
            return;
        // Picking the mode already chosen saves again, as a fresh choice does.
        if (vm->outputMode() == mode)
            vm->save();
        else
            vm->setOutputMode(mode);
    };
    ports.setOfflineMode = [vm](bool on) { if (vm) vm->setOfflineMode(on); };
    ports.setVoiceIsolation = [vm](bool on) { if (vm) vm->setVoiceIsolation(on); };
    ports.startOfflineSetup = [vm] { if (vm) vm->setupOffline(); };
    ports.save = [vm] { if (vm) vm->save(); };
    ports.presentToast = [tab](const QString &text) { if (tab) tab->presentToast(text); };

    ports.config = services.config;
    ports.notifications = services.notifications;
    // Without a notification centre `post` stays empty, which withAbsentMembers() turns into a
    // no-op. The lambda holds a raw pointer, so the centre must outlive the ports.
    if (NotificationCenter *center = services.notifications)
        ports.post = [center](const QString &name, const QVariant &object) { center->post(name, object); };
    ports.loadSecret = services.keychainLoad;
    ports.removeSecret = services.keychainRemove;
    // The name function decides whether there are device facts at all. The other two may be
    // missing and then count as false. The facts are read anew on each call, and their order in
    // the braces must match the fields of InputDeviceFacts.
    if (services.defaultInputDeviceName) {
        ports.inputDevice = [name = services.defaultInputDeviceName, external = services.isExternalInputDevice,
                             silent = services.soundServerSilent] {
            return InputDeviceFacts{name(), external && external(), silent && silent()};
        };
    }
    ports.offlineSupported = services.onDeviceModelSupported;
    ports.offlineSetupFailure = services.onDeviceSetupError;
    ports.checkForUpdates = services.checkForUpdates;
    ports.openUrl = services.openUrl;
    ports.openVoiceProfileSetup = services.openVoiceProfileSetup;
    ports.voiceProfilePath = services.voiceProfilePath;
    ports.calendarsFolder = services.calendarsFolder;
    ports.applicationVersion = services.applicationVersion;
    ports.developerOptions = services.developerOptions;
    return ports;
}

QObject *makeGeneralSettingsViewModel(const HomeServices &services, SettingsTab *page)
{
    // Created without a parent, as in the factories below, so the caller has to take ownership.
    return new GeneralSettingsViewModel(settingsCardPorts(services, page));
}

QObject *makeWritingSettingsViewModel(const HomeServices &services, SettingsTab *page)
{
    return new WritingSettingsViewModel(settingsCardPorts(services, page));
}

QObject *makeVoiceSettingsViewModel(const HomeServices &services, SettingsTab *page)
{
    return new VoiceSettingsViewModel(settingsCardPorts(services, page));
}

QObject *makeAccountSettingsViewModel(const HomeServices &services, SettingsTab *page)
{
    return new AccountSettingsViewModel(settingsCardPorts(services, page));
}
