#pragma once

#include "Tasks.h"

#include <QString>

#include <functional>
#include <optional>

class Config;
class LocalTranscriber;
class MeetingModeController;
class NotificationCenter;
class QObject;
class SnippetStore;
class VocabularyStore;

// The engine objects the main window's models use, handed to HomeWindowController's
// constructor and from there to every page's and card's view model. The window never reaches
// a shared singleton itself, so a test builds the same models over a Config on a temporary
// file, a fake keyring and fake set-ups.
//
// real() fills every member from the program's shared objects; the composition root (app/)
// adds those only it can give (the update check, the onboarding window). A test starts from
// real() or from a default-constructed struct and sets what its model reads; a member a test
// leaves empty must not be called by the model under test.
//
// Adding an engine object a page needs: one member here (with its contract in a comment), one
// line in real(). Keep the members to what a page calls; the pages live on the main thread,
// and a member that blocks says so (call it from a task).
struct HomeServices
{
    // The settings object, read and assigned on the main thread; every write is followed by
    // its save().
    Config *config = nullptr;
    NotificationCenter *notifications = nullptr;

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
    std::function<void(std::function<void(const QString &status, double fraction)>)> setOnDeviceProgress;
    std::function<bool()> isOnDeviceModelDownloaded;
    // Whether this processor can run the on-device recogniser at all.
    std::function<bool()> onDeviceModelSupported;

    // The shared meeting controller, made on first call (main thread).
    std::function<MeetingModeController &()> meetings;
    // Decides again whether call detection runs (after Config::callDetection changed).
    std::function<void()> refreshCallDetection;

    // The default microphone's name (empty when there is none) and whether it is external.
    std::function<QString()> defaultInputDeviceName;
    std::function<bool()> isExternalInputDevice;

    // Starts the profile sync with the backend on a task; returns at once. The profile is the
    // settings as they are at the call (after the caller's save).
    std::function<void()> syncProfile;

    // Set by app/: starts the check for updates; empty where there is none.
    std::function<void()> checkForUpdates;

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

    // Every member filled from the program's shared objects.
    static HomeServices real();

    // What real() gives as setUpOnDeviceModel, over `transcriber`: its set-up, or a wait for
    // the set-up already running (polled), then whether a model is loaded. Blocks.
    static bool setUpOnDeviceModelWith(LocalTranscriber &transcriber);
};
