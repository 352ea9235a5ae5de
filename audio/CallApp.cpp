/*
 * Ties the supported call apps to the names other programs know them by: macOS bundle ids, Linux
 * desktop-file ids and executable names. One half answers whether a process belongs to a call app,
 * by running its identifier against fixed tables under a shared dotted-prefix rule. The other half
 * scans the XDG applications folders afresh on each call to tell which apps are installed and
 * which icon they name, using the same tables and rule. Google Meet has no program of its own, so
 * browsers stand in for it throughout. The functions keep no state beyond constant tables, and
 * MeetingSource builds its text form on the app's raw value.
 */
#include "CallApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace CallApps {

namespace {

const QString kFaceTime = u"com.apple.FaceTime"_s;
const QString kConferenceDaemon = u"com.apple.avconferenced"_s;

} // namespace

// The text form that fromRawValue() reads back, so changing a string here makes text made with the
// old one unreadable. MeetingSource::rawValue() hands it on unchanged, which means an app must not
// take "auto" or "inPerson".
QString rawValue(CallApp app)
{
    switch (app) {
    case CallApp::zoom: return u"zoom"_s;
    case CallApp::meet: return u"meet"_s;
    case CallApp::teams: return u"teams"_s;
    case CallApp::webex: return u"webex"_s;
    case CallApp::slack: return u"slack"_s;
    case CallApp::facetime: return u"facetime"_s;
    }
    return u"zoom"_s;
}

// Searches by calling rawValue() on the cases, so the strings stand in one place. The comparison
// is exact and case-sensitive: "zoom" is found, "Zoom" gives nullopt.
std::optional<CallApp> fromRawValue(const QString &raw)
{
    for (CallApp app : allCases) {
        if (rawValue(app) == raw)
            return app;
    }
    return std::nullopt;
}

QString displayName(CallApp app)
{
    switch (app) {
    case CallApp::zoom: return u"Zoom"_s;
    case CallApp::meet: return u"Google Meet"_s;
    case CallApp::teams: return u"Microsoft Teams"_s;
    case CallApp::webex: return u"Webex"_s;
    case CallApp::slack: return u"Slack"_s;
    case CallApp::facetime: return u"FaceTime"_s;
    }
    return {};
}

// Only Teams has a shorter form; the others fall through to displayName(), so Meet stays "Google
// Meet".
QString shortName(CallApp app)
{
    return app == CallApp::teams ? u"Teams"_s : displayName(app);
}

// The entries also cover helper processes through the dot rule of identifierMatches():
// "com.google.Chrome.helper" has a dot right after "com.google.Chrome" and so matches. The list is
// a function-local static because callers hold a reference to it.
const QStringList &meetBrowserBundleIDs()
{
    static const QStringList ids = {
        u"com.google.Chrome"_s,      u"com.apple.Safari"_s,      u"com.apple.WebKit"_s,
        u"company.thebrowser.Browser"_s, u"com.microsoft.edgemac"_s, u"com.brave.Browser"_s,
        u"org.mozilla.firefox"_s,    u"org.mozilla.plugincontainer"_s, u"com.vivaldi.Vivaldi"_s,
        u"com.operasoftware.Opera"_s,
    };
    return ids;
}

// A hyphen does not count as a separator in identifierMatches(), so "firefox" would not match
// "firefox-esr" and such variants need entries of their own.
const QStringList &linuxBrowserIDs()
{
    // Desktop-file ids (native packages and flatpaks not already covered by the table above)
    // and the executables that play a tab's sound: Chrome runs as "chrome", Edge as "msedge",
    // Vivaldi as "vivaldi-bin", Brave as "brave"; GNOME Web stands in for WebKit.
    static const QStringList ids = {
        u"google-chrome"_s,   u"chrome"_s,        u"chromium"_s,     u"chromium-browser"_s,
        u"org.chromium.Chromium"_s, u"firefox"_s, u"firefox-esr"_s,  u"brave-browser"_s,
        u"brave"_s,           u"microsoft-edge"_s, u"msedge"_s,      u"com.microsoft.Edge"_s,
        u"vivaldi"_s,         u"vivaldi-stable"_s, u"vivaldi-bin"_s, u"opera"_s,
        u"com.opera.Opera"_s, u"org.gnome.Epiphany"_s, u"epiphany"_s,
    };
    return ids;
}

// Ids of the installed application, as opposed to the processes that play or record its sound.
// Order matters: firstInstalled() takes the first entry that matches, so the newer "teams2" id
// goes before "teams".
const QStringList &applicationBundleIDs(CallApp app)
{
    static const QStringList zoom = {u"us.zoom.xos"_s};
    static const QStringList none;
    static const QStringList teams = {u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s};
    static const QStringList webex = {u"Cisco-Systems.Spark"_s, u"com.cisco.webexmeetingsapp"_s};
    static const QStringList slack = {u"com.tinyspeck.slackmacgap"_s};
    static const QStringList facetime = {kFaceTime};
    switch (app) {
    case CallApp::zoom: return zoom;
    case CallApp::meet: return none;
    case CallApp::teams: return teams;
    case CallApp::webex: return webex;
    case CallApp::slack: return slack;
    case CallApp::facetime: return facetime;
    }
    return none;
}

// Ids seen on running processes, wider than those of the application: "us.zoom" matches
// "us.zoom.xos" and other ids below it. Both Teams ids are needed, since the character after
// "com.microsoft.teams" in "com.microsoft.teams2" is "2" and not a dot. The same holds for
// "com.cisco.webex" and "com.cisco.webexmeetingsapp".
const QStringList &processBundleIDs(CallApp app)
{
    static const QStringList zoom = {u"us.zoom"_s};
    static const QStringList teams = {u"com.microsoft.teams"_s, u"com.microsoft.teams2"_s};
    static const QStringList webex = {u"Cisco-Systems.Spark"_s, u"com.cisco.webexmeetingsapp"_s,
                                      u"com.cisco.webex"_s, u"com.webex.meetingmanager"_s};
    static const QStringList slack = {u"com.tinyspeck.slackmacgap"_s};
    static const QStringList facetime = {kConferenceDaemon, kFaceTime};
    switch (app) {
    case CallApp::zoom: return zoom;
    case CallApp::meet: return meetBrowserBundleIDs();
    case CallApp::teams: return teams;
    case CallApp::webex: return webex;
    case CallApp::slack: return slack;
    case CallApp::facetime: return facetime;
    }
    return zoom;
}

// Serves two uses: matchesBundleID() compares processes with it, applicationFile() compares
// desktop-file ids. FaceTime gets an empty list, which matches nothing.
const QStringList &linuxIDs(CallApp app)
{
    // "us.zoom" also covers the flatpak "us.zoom.Zoom"; the Zoom package's entry is "Zoom".
    static const QStringList zoom = {u"zoom"_s, u"us.zoom"_s, u"zoom-client"_s};
    static const QStringList teams = {u"teams"_s, u"teams-for-linux"_s, u"teams-insiders"_s,
                                      u"com.github.IsmaelMartinez.teams_for_linux"_s};
    static const QStringList webex = {u"webex"_s, u"CiscoCollabHost"_s};
    static const QStringList slack = {u"slack"_s, u"com.slack.Slack"_s};
    static const QStringList none;
    switch (app) {
    case CallApp::zoom: return zoom;
    case CallApp::meet: return linuxBrowserIDs();
    case CallApp::teams: return teams;
    case CallApp::webex: return webex;
    case CallApp::slack: return slack;
    case CallApp::facetime: return none;
    }
    return none;
}

// True when the identifier equals the entry or continues it after a dot, ignoring case. For the
// entry "us.zoom" (7 characters), "US.Zoom" matches by equality and "us.zoom.xos" because its
// character at index 7 is a dot; "us.zoomer" fails there. The relation is one-way: "us" does not
// match "us.zoom".
bool identifierMatches(const QString &identifier, const QString &entry)
{
    if (identifier.isEmpty() || entry.isEmpty())
        return false;
    if (identifier.size() == entry.size())
        return identifier.compare(entry, Qt::CaseInsensitive) == 0;
    // The size test comes first because it keeps at() within the string.
    return identifier.size() > entry.size() && identifier.at(entry.size()) == u'.'
        && identifier.startsWith(entry, Qt::CaseInsensitive);
}

bool matchesAny(const QString &identifier, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (identifierMatches(identifier, entry))
            return true;
    }
    return false;
}

bool isMeetBrowser(const QString &identifier)
{
    return matchesAny(identifier, meetBrowserBundleIDs()) || matchesAny(identifier, linuxBrowserIDs());
}

// Walks the set instead of calling contains(), since a hash lookup would miss ids that differ in
// case or carry a dotted suffix.
bool isFaceTimeRunning(const QSet<QString> &runningAppIDs)
{
    for (const QString &id : runningAppIDs) {
        if (identifierMatches(id, kFaceTime))
            return true;
    }
    return false;
}

// Tells whether a process may carry the app's call. For Meet, a match says only that the process
// is a browser, not which site it has open. macOS and Linux tables are both tried whatever the
// platform.
bool matchesBundleID(CallApp app, const QString &processID, const QSet<QString> &runningAppIDs)
{
    switch (app) {
    case CallApp::meet:
        return isMeetBrowser(processID);
    case CallApp::facetime:
        // The conference daemon serves other programs too: it counts only while FaceTime runs.
        if (identifierMatches(processID, kConferenceDaemon))
            return isFaceTimeRunning(runningAppIDs);
        return identifierMatches(processID, kFaceTime);
    default:
        return matchesAny(processID, processBundleIDs(app)) || matchesAny(processID, linuxIDs(app));
    }
}

namespace {

// Builds a search path in order of precedence: the user's folder, then the system ones. An empty
// variable counts as unset. Callers let the first hit win, so the order must be kept.
QStringList xdgDirs(const char *homeVariable, const QString &homeDefault, const char *dirsVariable,
                    const QString &dirsDefault)
{
    QStringList dirs;
    QString home = qEnvironmentVariable(homeVariable);
    if (home.isEmpty())
        home = QDir::homePath() + homeDefault;
    dirs << home;
    QString rest = qEnvironmentVariable(dirsVariable);
    if (rest.isEmpty())
        rest = dirsDefault;
    for (const QString &dir : rest.split(u':', Qt::SkipEmptyParts))
        dirs << dir;
    return dirs;
}

// With neither variable set this gives ~/.local/share, /usr/local/share and /usr/share, in that
// order.
QStringList dataDirs()
{
    return xdgDirs("XDG_DATA_HOME", u"/.local/share"_s, "XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s);
}

QStringList configDirs()
{
    return xdgDirs("XDG_CONFIG_HOME", u"/.config"_s, "XDG_CONFIG_DIRS", u"/etc/xdg"_s);
}

// The value of `key` in group `group` of a desktop-entry style file, or nothing. Files over
// 1 MiB are not desktop entries and are not read.
std::optional<QString> readKey(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    // A missing file has size 0 and then fails to open, so callers can pass candidate paths
    // without checking that they exist.
    if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString header = u'[' + group + u']';
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Every header line sets the flag anew, so an Icon under "[Desktop Action new-window]"
            // is not taken for the one of "[Desktop Entry]".
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // The whole text before the first "=" must equal the key, so "Icon[de]=x" does not answer
        // for "Icon". The value may itself hold "=", and an empty value comes back as an empty
        // string, not as nullopt.
        if (eq > 0 && QStringView(line).left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

// The desktop entries of the applications folders: desktop-file id ("org.gnome.Foo", a
// subfolder joined with "-") to file, the first folder of the XDG order winning. Entries marked
// Hidden are deleted ones and hide any later entry of the same id.
QHash<QString, QString> desktopEntries()
{
    QHash<QString, QString> files;
    QSet<QString> seen;
    for (const QString &dataDir : dataDirs()) {
        const QString root = dataDir + u"/applications"_s;
        QDirIterator it(root, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(root).relativeFilePath(path);
            id.chop(8); // ".desktop"
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Marked as seen before the Hidden test, otherwise a hidden entry in the user's folder
            // would let the system's entry of the same id through.
            seen.insert(id);
            if (readKey(path, u"Desktop Entry"_s, u"Hidden"_s) == u"true"_s)
                continue;
            files.insert(id, path);
        }
    }
    return files;
}

// The file of the first entry of `entries` (in order) that some installed desktop-file id matches.
std::optional<QString> firstInstalled(const QHash<QString, QString> &installed, const QStringList &entries)
{
    // The entries form the outer loop so that their order decides; the hash has no order to rely
    // on.
    for (const QString &entry : entries) {
        for (auto it = installed.cbegin(); it != installed.cend(); ++it) {
            if (identifierMatches(it.key(), entry))
                return it.value();
        }
    }
    return std::nullopt;
}

// Not meant for Meet: its Linux ids are the browsers, so it would return some installed browser.
// Both callers deal with Meet before they get here.
std::optional<QString> applicationFile(CallApp app, const QHash<QString, QString> &installed)
{
    if (auto file = firstInstalled(installed, applicationBundleIDs(app)))
        return file;
    return firstInstalled(installed, linuxIDs(app));
}

// The default handler of https addresses, as xdg-mime finds it: the mimeapps.list files of the
// config folders, then of the data folders' applications folders (desktop-specific files before
// the generic one), then the older defaults.list. The first listed handler that is installed wins.
std::optional<QString> defaultBrowserFile(const QHash<QString, QString> &installed)
{
    QStringList lists;
    // "ubuntu:GNOME" becomes "ubuntu" and "gnome", giving ubuntu-mimeapps.list and
    // gnome-mimeapps.list ahead of mimeapps.list in each folder.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    auto addFolder = [&](const QString &dir) {
        for (const QString &desktop : desktops)
            lists << dir + u'/' + desktop + u"-mimeapps.list"_s;
        lists << dir + u"/mimeapps.list"_s;
    };
    for (const QString &dir : configDirs())
        addFolder(dir);
    for (const QString &dir : dataDirs())
        addFolder(dir + u"/applications"_s);
    for (const QString &dir : dataDirs())
        lists << dir + u"/applications/defaults.list"_s;
    for (const QString &list : lists) {
        const auto value = readKey(list, u"Default Applications"_s, u"x-scheme-handler/https"_s);
        if (!value)
            continue;
        // The value is a list such as "firefox.desktop;chromium.desktop;". A handler that is not
        // installed, or is hidden, is passed over for the next one, and after the last the search
        // goes on in the next file.
        for (QString handler : value->split(u';', Qt::SkipEmptyParts)) {
            handler = handler.trimmed();
            if (handler.endsWith(u".desktop"_s))
                handler.chop(8);
            // An exact lookup, unlike the dotted-prefix matching used for the app tables: the
            // handler names one particular desktop file.
            if (auto it = installed.constFind(handler); it != installed.cend())
                return it.value();
        }
    }
    return std::nullopt;
}

} // namespace

QList<CallApp> installedApps()
{
    const QHash<QString, QString> installed = desktopEntries();
    QList<CallApp> apps;
    for (CallApp app : allCases) {
        // Meet is listed without a look at the installed entries, as it needs no application of
        // its own.
        if (app == CallApp::meet || applicationFile(app, installed))
            apps << app;
    }
    return apps;
}

// Returns the Icon value as written in the desktop entry, which may be a theme icon name or a file
// path. Meet borrows the icon of the default browser; nullopt means no entry was found or it names
// no icon.
std::optional<QString> icon(CallApp app)
{
    const QHash<QString, QString> installed = desktopEntries();
    const std::optional<QString> file =
        app == CallApp::meet ? defaultBrowserFile(installed) : applicationFile(app, installed);
    if (!file)
        return std::nullopt;
    const auto name = readKey(*file, u"Desktop Entry"_s, u"Icon"_s);
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

QString meetServiceUrl()
{
    return u"https://meet.google.com"_s;
}

} // namespace CallApps

QString MeetingSource::rawValue() const
{
    switch (kind_) {
    case Kind::automatic: return u"auto"_s;
    case Kind::inPerson: return u"inPerson"_s;
    case Kind::app: return CallApps::rawValue(app_);
    }
    return u"auto"_s;
}

// Inverse of rawValue(). The two fixed words are tested before the app names, and unknown text
// gives nullopt rather than falling back to automatic.
std::optional<MeetingSource> MeetingSource::fromRawValue(const QString &raw)
{
    if (raw == u"auto"_s)
        return automatic();
    if (raw == u"inPerson"_s)
        return inPerson();
    if (auto app = CallApps::fromRawValue(raw))
        return MeetingSource::app(*app);
    return std::nullopt;
}
