#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

class MeetingEngine;

// What the meetings tab and every screen of it get from the program: the engine, the
// application delegate's start and stop, and the few outside things a test replaces. The
// composition root (app/WindowServices) fills the outside things, the main window's meetings
// page adds the engine and the start and stop; a test fills it with fakes. An empty member is
// absent: a read gives nothing, an action does nothing, a start starts nothing. The clock, the
// random numbers and the timer are the system's unless a test gives its own.
//
// A screen's view model gets this struct in its factory (MeetingScreens.cpp). A piece that
// needs another outside service adds a member in its own block below, filled in app/.
struct MeetingTabServices
{
    MeetingEngine *engine = nullptr; // not owned; outlives the tab
    // The delegate's start: nothing while a dictation runs. True when a recording is running
    // afterwards (a start the delegate refused gives false).
    std::function<bool()> startMeeting;
    std::function<void()> stopMeeting;
    // The clock of the upcoming card ("Now" / "Up next").
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    // A uniform random number in [low, high] (the waveform's jitter).
    std::function<double(double low, double high)> random = &uniformRandom;
    // The signed-in account's e-mail (keychain "google_user_email"), read afresh at each call;
    // nothing or empty when signed out.
    std::function<std::optional<QString>()> accountEmail;

    // --- Live view and review -----------------------------------------------------------------
    // Replaces the clipboard's contents with a text.
    std::function<void(const QString &)> setClipboardText;
    // The clipboard's text, or with `selection` the selection's (what a middle click pastes).
    std::function<QString(bool selection)> clipboardText;
    // Posts "MurmoSignInRequested" (the application opens the sign-in window).
    std::function<void()> requestSignIn;
    // The export's save dialog, shown without blocking: the proposed file name, then the chosen
    // path through the callback (empty when cancelled).
    std::function<void(const QString &defaultName, std::function<void(const QString &path)>)> chooseExportFile;
    // (The delayed resets of the review's labels and its cards' entrance: afterDelay below.)

    // --- History and saved meeting detail -----------------------------------------------------
    // Runs `work` on the main thread after `delayMs`, unless `context` is gone by then.
    std::function<void(int delayMs, const QObject *context, std::function<void()> work)> afterDelay;
    // (The clipboard: setClipboardText above.)
    // Posts a program-wide notification ("MurmoSignInRequested") without an object.
    std::function<void(const QString &name)> post;

    // The struct with every empty member (but `engine`) given its absent behaviour, so that the
    // tab calls each member without testing it.
    static MeetingTabServices withAbsentMembers(MeetingTabServices services);
    static double uniformRandom(double low, double high);
};
