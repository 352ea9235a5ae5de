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
    // no well-formed feed or none of its items carries a version.
    static std::optional<ReleaseFeedItem> parseFeed(const QByteArray &document, QString *error);

    // Dotted versions compared number by number ("1.10" > "1.9", "1.2" == "1.2.0"); a leading
    // "v" is ignored. Negative, zero or positive like strcmp.
    static int compareVersions(const QString &a, const QString &b);

private:
    AutoUpdater();
    void showDialog(const UpdateCheckResult &result);

    bool checking_ = false;
};
