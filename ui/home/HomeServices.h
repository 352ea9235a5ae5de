#pragma once

#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "HomePages.h"
#include "Tasks.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Config;
class HomeNotices;
class NotificationCenter;
class QObject;
class SnippetStore;
class VocabularyStore;

// The engine objects the main window's models use, handed to HomeWindowController's
// constructor and from there to every page's and card's view model. The window never reaches
// a shared singleton itself, so a test builds the same models over a Config on a temporary
// file, a fake keyring and fake set-ups.
//
// The composition root (app/WindowServices) fills every member from the program's shared
// objects, and the shell adds its own (the update check, the voice-profile run). The settings
// object, the notification centre and the two stores are the window's own and never empty;
// every other empty member means the service is absent: a read gives nothing, an action does
// nothing. A test starts from a default-constructed struct and sets what its model reads.
//
// Adding an engine object a page needs: one member here (with its contract in a comment), one
// line in app/WindowServices.cpp. Keep the members to what a page calls; the pages live on the
// main thread, and a member that blocks says so (call it from a task).
struct HomeServices
{
    // The settings object, read and assigned on the main thread. Each field announces its own
    // change (Config::<field>Changed); a write is followed by saveInBackground(), which leaves
    // the file to Config's own writer, off the main thread.
    Config *config = nullptr;
    NotificationCenter *notifications = nullptr;
    // Notices no desktop notification server took, which the window shows (HomeNotices.h).
    HomeNotices *notices = nullptr;

    // The keyring: a missing item, a locked keyring or an error give nothing. Each call blocks
    // for at most the keyring's bound; the window reads it only when a page is built and on
    // "MurmoAccountChanged", never per frame.
    std::function<std::optional<QString>(const QString &key)> keychainLoad;
    std::function<void(const QString &key)> keychainRemove;

    // The user's vocabulary (created on first call).
    std::function<VocabularyStore &()> vocabulary;
    // The user's voice snippets (created on first call).
    std::function<SnippetStore &()> snippets;
    // The Dictionary page's modal dialogs: a glossary file to import (empty when cancelled)
    // and an informational alert; both return when closed.
    std::function<QString()> chooseGlossaryFile;
    std::function<void(const QString &title, const QString &message)> showInformation;

    // The on-device recogniser. setUpOnDeviceModel blocks (call it from a task): it sets the
    // model up, or waits for a set-up that is already running, and returns whether a model is
    // loaded afterwards. The progress receiver is called on the set-up's thread.
    std::function<bool()> setUpOnDeviceModel;
    // Why the last set-up failed (its error as logged), or empty.
    std::function<QString()> onDeviceSetupError;
    std::function<void(std::function<void(const QString &status, double fraction)>)> setOnDeviceProgress;
    std::function<bool()> isOnDeviceModelDownloaded;
    // Whether this processor can run the on-device recogniser at all.
    std::function<bool()> onDeviceModelSupported;

    // The Meetings tab's page, composed in app/ (its QML file and the factory of the tab's view
    // model over the meetings engine). Without a QML file the tab has no page.
    HomePage meetingPage;
    // The Home and History pages' stores and clock; the window adds its navigation and its
    // settings model.
    DashboardEnvironment dashboard;
    HistoryEnvironment history;

    // The default microphone's name (empty when there is none) and whether it is external.
    std::function<QString()> defaultInputDeviceName;
    std::function<bool()> isExternalInputDevice;
    // The sound server did not answer: the device line says so instead of "no microphone".
    std::function<bool()> soundServerSilent;

    // Starts the profile sync with the backend on a task; returns at once. The profile is the
    // settings as they are at the call (after the caller's save).
    std::function<void()> syncProfile;

    // Set by the shell: starts the check for updates.
    std::function<void()> checkForUpdates;
    // Set by the shell: opens (or raises) the voice-profile recording, the onboarding window in
    // its voice-profile mode with the first run's services; `finished` runs when that run ends.
    std::function<void(std::function<void()> finished)> openVoiceProfileSetup;

    // Opens a link or a folder with the desktop's handler; false when none took it.
    std::function<bool(const QUrl &)> openUrl;
    QString voiceProfilePath;  // the stored voice profile's file
    QString calendarsFolder;   // where the user's calendar files (.ics) go
    QString applicationVersion;
    bool developerOptions = false; // the developer-only rows are shown

    // Set by app/: quits the program. The window offers it (a sidebar row and Ctrl+Q) where
    // the desktop shows no tray icon, whose menu otherwise holds "Quit Orvella": trayShown
    // is read when a window is built, and an empty one counts as a tray that shows.
    std::function<void()> quit;
    std::function<bool()> trayShown;

    // Runs `work` on the main thread after `delayMs`, unless `context` is gone by then. Tests
    // replace it with a clock of their own.
    std::function<void(int delayMs, const QObject *context, std::function<void()> work)> afterDelay =
        [](int delayMs, const QObject *context, std::function<void()> work) {
            Tasks::afterDelay(delayMs, context, std::move(work));
        };
};
