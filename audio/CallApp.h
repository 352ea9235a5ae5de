#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// The call applications that the meetings engine knows by name, and everything fixed per
// application: names, the identifiers by which an installed application and a running process
// are recognised, the rule that ties a running process to an application, the applications
// installed here and their icons. One table serves the process list, the call detector, the
// call-audio attachment and the icons.
//
// An application's identifier on Linux is its desktop-file id when one is known, else its
// executable name (DesktopEntries::appIdentifier). The identifier tables of the other desktop
// platform are kept as they are (a flatpak id such as "com.brave.Browser" or
// "us.zoom.Zoom" still matches them); each application has a Linux alias table beside them
// with its desktop-file ids and executable names here.
//
// Everything except installedApps() and icon() is pure and may be used from any thread.

enum class CallApp {
    zoom,
    meet,
    teams,
    webex,
    slack,
    facetime,
};

namespace CallApps {

// Case order: the order of every list built from it.
inline constexpr std::array<CallApp, 6> allCases = {
    CallApp::zoom, CallApp::meet, CallApp::teams, CallApp::webex, CallApp::slack, CallApp::facetime,
};

QString rawValue(CallApp app); // "zoom", "meet", ...; also the application's `id`
inline QString id(CallApp app) { return rawValue(app); }
// Exact, case-sensitive match of the raw value; nothing for any other text ("Zoom").
std::optional<CallApp> fromRawValue(const QString &raw);

QString displayName(CallApp app); // "Zoom", "Google Meet", "Microsoft Teams", ...
QString shortName(CallApp app);   // as displayName, except "Teams"

// Installed-application identifiers, tried in this order (none for meet).
const QStringList &applicationBundleIDs(CallApp app);
// Running-process identifiers, tried in this order (meet: the browsers, see below).
const QStringList &processBundleIDs(CallApp app);
// The Linux alias table: desktop-file ids (native and flatpak) and executable names of the
// application's programs here, matched by the same rule as the tables above. For meet these
// are the browsers' (linuxBrowserIDs()); FaceTime has none.
const QStringList &linuxIDs(CallApp app);

// The browsers that stand for Google Meet, with the two auxiliary process families
// ("com.apple.WebKit", "org.mozilla.plugincontainer") whose members match by prefix.
const QStringList &meetBrowserBundleIDs();
// The browsers' desktop-file ids and executables here ("google-chrome", "chrome", "firefox-esr", ...).
const QStringList &linuxBrowserIDs();

// Identifier `identifier` matches table entry `entry` when, letter case aside, it equals the
// entry or begins with the entry followed by ".": "US.ZOOM.xos" matches "us.zoom",
// "us.zoomer" does not. An empty identifier matches nothing.
bool identifierMatches(const QString &identifier, const QString &entry);
// Some entry of `entries` matches.
bool matchesAny(const QString &identifier, const QStringList &entries);

// The identifier is one of the browsers that stand for Google Meet.
bool isMeetBrowser(const QString &identifier);
// Some running application is FaceTime.
bool isFaceTimeRunning(const QSet<QString> &runningAppIDs);
// Whether running process `processID` belongs to `app`. `runningAppIDs` (the running
// applications' identifiers) matters only for FaceTime, whose conference daemon counts only
// while FaceTime runs.
bool matchesBundleID(CallApp app, const QString &processID, const QSet<QString> &runningAppIDs);

// The applications that can be offered here, in case order: meet always, any other when one
// of its identifiers (its table, then its Linux aliases) names a desktop entry in the XDG
// applications folders ($XDG_DATA_HOME, $XDG_DATA_DIRS) that is not hidden. Read afresh at
// every call (a few file look-ups); call it from the main thread.
QList<CallApp> installedApps();

// The application's icon as a freedesktop icon name or an absolute image path (the Icon key of
// its desktop entry; show it with QIcon::fromTheme, or as a file when the text is absolute), or
// nothing. For meet it is the default web browser's icon (the handler of "https" in the
// mimeapps.list files), not a Meet icon. Read afresh at every call; call it from the main thread.
std::optional<QString> icon(CallApp app);

// The Meet service's address; its host is what the call detector looks for in browser titles.
QString meetServiceUrl(); // "https://meet.google.com"

} // namespace CallApps

template <>
struct std::hash<CallApp> {
    std::size_t operator()(CallApp app) const noexcept { return std::hash<int>()(int(app)); }
};
inline size_t qHash(CallApp app, size_t seed = 0) noexcept { return ::qHash(int(app), seed); }

// What a meeting records besides the microphone: whichever call application is detected
// (automatic, stored "auto"), the microphone only ("inPerson"), or one application (stored as
// its raw value). The stored form is the setting Config::meetingSource.
class MeetingSource
{
public:
    enum class Kind {
        automatic, // "auto"
        inPerson,
        app,
    };

    static MeetingSource automatic() { return MeetingSource(Kind::automatic, CallApp::zoom); }
    static MeetingSource inPerson() { return MeetingSource(Kind::inPerson, CallApp::zoom); }
    static MeetingSource app(CallApp app) { return MeetingSource(Kind::app, app); }

    Kind kind() const { return kind_; }
    // The application of an `app` source, else nothing.
    std::optional<CallApp> callApp() const
    {
        return kind_ == Kind::app ? std::optional<CallApp>(app_) : std::nullopt;
    }

    QString rawValue() const; // "auto", "inPerson", "zoom", ...
    // "auto", "inPerson" or a raw value of CallApp (exact case); nothing for any other text.
    static std::optional<MeetingSource> fromRawValue(const QString &raw);

    friend bool operator==(const MeetingSource &a, const MeetingSource &b)
    {
        return a.kind_ == b.kind_ && a.app_ == b.app_;
    }

private:
    // Sources other than `app` always carry zoom, so that == and the hash see one value each.
    MeetingSource(Kind kind, CallApp app) : kind_(kind), app_(app) {}
    Kind kind_;
    CallApp app_;
};

inline size_t qHash(const MeetingSource &source, size_t seed = 0) noexcept
{
    return ::qHash(int(source.kind()) * 16 + int(source.callApp().value_or(CallApp::zoom)), seed);
}

template <>
struct std::hash<MeetingSource> {
    std::size_t operator()(const MeetingSource &source) const noexcept { return qHash(source); }
};
