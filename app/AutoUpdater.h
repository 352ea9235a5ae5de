#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The newest release a release feed offers.
struct ReleaseFeedItem {
    QString version;
    QString link;          // the release page (http or https), or empty
};

// The answer of one update check.
struct UpdateCheckResult {
    enum class Kind { updateAvailable, upToDate, notConfigured, failed };

    Kind kind = Kind::failed;
    QString currentVersion;
    ReleaseFeedItem latest;    // set for updateAvailable and upToDate
    QString error;             // set for failed

    // The text shown to the user (rich text: the release link is clickable).
    QString message() const;
};

// The update check. Linux programs are updated by the package manager, so this only tells the
// user whether the release feed (an RSS or appcast document whose items carry versions) at the
// environment setting ORVELLA_UPDATE_FEED_URL offers a newer version than the one running, and
// links to that release. It never downloads or runs anything.
//
// shared() creates the one instance on first use (the first check), never at launch.
class AutoUpdater final : public QObject
{
    Q_OBJECT
public:
    static AutoUpdater &shared();
    // How many instances were ever created (tests: it stays 1).
    static int instancesCreated();

    // User-initiated check (main thread): the feed is read on the task pool and the result is
    // shown in a dialog. A request while a check is running is ignored.
    void checkForUpdates();
    bool isChecking() const { return checking_; }

    // Shows a result; the default opens a dialog. Tests replace it.
    std::function<void(const UpdateCheckResult &)> present;

    // Blocking check of `feedUrl` (empty: not configured) against `currentVersion`.
    static UpdateCheckResult check(const QString &feedUrl, const QString &currentVersion);

    // The item with the highest version of a feed; none, with a reason, when the document is
    // no well-formed feed or none of its items carries a version. For a user of a release
    // (`runningVersion` without a pre-release part, or empty) a release outranks every
    // pre-release, so a beta is never offered to them while a release is listed.
    static std::optional<ReleaseFeedItem> parseFeed(const QByteArray &document, QString *error,
                                                    const QString &runningVersion = {});

    // Versions ordered as semantic versioning orders them: the dotted numbers number by number
    // ("1.10" > "1.9", "1.2" == "1.2.0"), then a pre-release ("2.0.0-beta", "2.0.0~rc1") before
    // its release, pre-release identifiers compared dot by dot (numbers as numbers, below
    // words); build metadata after "+" is ignored, and so is a leading "v". Negative, zero or
    // positive like strcmp.
    static int compareVersions(const QString &a, const QString &b);
    // True when `version` carries a pre-release part.
    static bool isPreRelease(const QString &version);

private:
    AutoUpdater();
    void showDialog(const UpdateCheckResult &result);

    bool checking_ = false;
};
