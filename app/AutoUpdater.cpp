/*
 * Fetches a release feed, picks its best-ranked entry and turns the outcome into text for the
 * user. checkForUpdates() gathers the feed address and running version, runs check() in a task,
 * and passes the result to present or the dialog. check() chains the HTTP request, parseFeed() and
 * the decision whether to offer what was found. parseFeed() and that decision both rank through
 * compareVersions() and isPreRelease(), which share parseVersion(), so a change there affects
 * which item is picked and whether it is offered. The task uses static functions on copied
 * strings; checking_ is touched only outside it.
 */
#include "AutoUpdater.h"

#include "AppLog.h"
#include "HttpClient.h"
#include "MadeForMain.h"
#include "OutsideText.h"
#include "Tasks.h"
#include "UpdateDialog.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>

namespace {

std::atomic<int> created{0};

// Local names of the elements and attributes that carry a version in release feeds (appcasts
// put them in their own namespace, on the item or on its enclosure).
bool isVersionName(QStringView name)
{
    return name == u"shortVersionString" || name == u"version";
}

QString safeLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url.toString(QUrl::FullyEncoded)
                                                                                : QString();
}

} // namespace

QString UpdateCheckResult::message() const
{
    switch (kind) {
    case Kind::updateAvailable: {
        // The result is rich text, so inserted values are escaped and a "<" in a version shows as
        // a character. The two-argument arg() replaces both markers in one pass, so a "%2" inside
        // the first value is not filled in by the second.
        QString text = QStringLiteral("Orvella %1 is available. You have version %2.")
                           .arg(OutsideText::line(latest.version).toHtmlEscaped(), currentVersion.toHtmlEscaped());
        if (!latest.link.isEmpty())
            text += QStringLiteral("<br><a href=\"%1\">About this release</a>").arg(latest.link.toHtmlEscaped());
        return text;
    }
    case Kind::upToDate:
        return QStringLiteral("You have the newest version of Orvella (%1).").arg(currentVersion.toHtmlEscaped());
    case Kind::notConfigured:
        return QStringLiteral("Updates are not available for this build.");
    case Kind::failed:
        return QStringLiteral("Could not check for updates: %1").arg(OutsideText::line(error).toHtmlEscaped());
    }
    return {};
}

AutoUpdater::AutoUpdater()
{
    ++created;
}

AutoUpdater &AutoUpdater::shared()
{
    // The static initialiser runs once even if first calls coincide, and the constructor is
    // private, which keeps instancesCreated() at one.
    static AutoUpdater *updater = madeForMain(new AutoUpdater); // lives until the process ends
    return *updater;
}

int AutoUpdater::instancesCreated()
{
    return created.load();
}

void AutoUpdater::checkForUpdates()
{
    if (checking_)
        return;
    checking_ = true;
    // Both values are read before the task starts and captured by copy, so the task needs no
    // access to this object.
    const QString feedUrl = qEnvironmentVariable("ORVELLA_UPDATE_FEED_URL");
    const QString version = QCoreApplication::applicationVersion();
    runTask([feedUrl, version] { return check(feedUrl, version); }, this, [this](UpdateCheckResult result) {
        // Cleared before the result is presented, so a handler that asks for another check from
        // within present is not turned away.
        checking_ = false;
        if (result.kind == UpdateCheckResult::Kind::failed)
            appLog(QStringLiteral("[Murmo] ERROR: update check failed: ") + result.error);
        // The user reads plain words; whoever builds or packages the program reads the log.
        if (result.kind == UpdateCheckResult::Kind::notConfigured)
            appLog(QStringLiteral("[Murmo] Update check skipped: ORVELLA_UPDATE_FEED_URL is not set"));
        if (present)
            present(result);
        else
            showDialog(result);
    });
}

void AutoUpdater::showDialog(const UpdateCheckResult &result)
{
    UpdateDialog::show(result);
}

UpdateCheckResult AutoUpdater::check(const QString &feedUrl, const QString &currentVersion)
{
    // The kind starts as failed, so the early returns below need to fill in just the error text.
    UpdateCheckResult result;
    // The "?" is for display; the comparisons below use the version as it was passed in. An empty
    // one has no numbers and counts as a release, so a listed "1.0" is offered to it.
    result.currentVersion = currentVersion.isEmpty() ? QStringLiteral("?") : currentVersion;
    if (feedUrl.trimmed().isEmpty()) {
        result.kind = UpdateCheckResult::Kind::notConfigured;
        return result;
    }
    HttpRequest request{.url = feedUrl.trimmed(), .timeoutMs = 15'000};
    const HttpResponse response = Http::perform(request);
    if (!response.ok()) {
        result.error = response.error;
        return result;
    }
    // An answer with another status ends here, so an error page is not handed to the XML parser.
    if (response.status != 200) {
        result.error = QStringLiteral("the release feed answered with status %1").arg(response.status);
        return result;
    }
    QString error;
    const std::optional<ReleaseFeedItem> latest = parseFeed(response.body, &error, currentVersion);
    if (!latest) {
        result.error = error;
        return result;
    }
    result.latest = *latest;
    // A pre-release is offered only to a user who already runs one.
    const bool offered = compareVersions(latest->version, currentVersion) > 0
        && (!isPreRelease(latest->version) || isPreRelease(currentVersion));
    // Running 1.9.0 with 2.0.0-beta as the best item gives upToDate, although the beta compares
    // higher. Running 2.0.0-alpha, the same item is offered.
    result.kind = offered ? UpdateCheckResult::Kind::updateAvailable : UpdateCheckResult::Kind::upToDate;
    return result;
}

std::optional<ReleaseFeedItem> AutoUpdater::parseFeed(const QByteArray &document, QString *error,
                                                     const QString &runningVersion)
{
    const bool releasesFirst = !isPreRelease(runningVersion);
    // For a user of a release, 1.9.0 beats 2.0.0-beta; for a user of a pre-release the beta wins.
    // Equal versions do not outrank each other, so the one listed first stays.
    auto outranks = [releasesFirst](const QString &candidate, const QString &best) {
        if (releasesFirst && isPreRelease(candidate) != isPreRelease(best))
            return !isPreRelease(candidate);
        return compareVersions(candidate, best) > 0;
    };
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Decides which texts count as a version at all: "v1.2.3-beta" passes, "latest" does not.
    static const QRegularExpression versionPattern(QStringLiteral("^v?\\d+(\\.\\d+)*([-+.~][0-9A-Za-z.~+-]*)?$"));

    QXmlStreamReader xml(document);
    std::optional<ReleaseFeedItem> best;
    bool inItem = false;
    bool sawRoot = false;
    ReleaseFeedItem item;
    QString itemVersion;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            sawRoot = true;
            const QStringView name = xml.name();
            if (name == u"item" || name == u"entry") {
                inItem = true;
                // Without this reset, an item that lacks a version or link would inherit those of
                // the item before it.
                item = {};
                itemVersion.clear();
            } else if (inItem && isVersionName(name)) {
                // Reading the text also moves the reader to the matching end element, and text
                // inside nested elements is left out instead of raising an error.
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // shortVersionString wins whatever the order: "1042" from version is replaced by a
                // later "1.4", while an earlier "1.4" is kept because itemVersion is no longer
                // empty.
                if (itemVersion.isEmpty() || name == u"shortVersionString")
                    itemVersion = text;
            } else if (inItem && name == u"link") {
                // RSS: the address is the text; Atom: the href attribute.
                const QString href = xml.attributes().value(QStringLiteral("href")).toString();
                // The href has to be taken before this call, which moves the reader past the start
                // element that holds the attributes.
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                // A link that safeLink() rejects leaves the field empty, so a later link in the
                // same item still gets its chance.
                if (item.link.isEmpty())
                    item.link = safeLink(href.isEmpty() ? text : href);
            } else if (inItem && name == u"enclosure") {
                // Attributes follow the same precedence as the elements above, and a plain version
                // here does not replace one already found in the item.
                for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                    if (isVersionName(attribute.name())
                        && (itemVersion.isEmpty() || attribute.name() == u"shortVersionString"))
                        itemVersion = attribute.value().toString().trimmed();
                }
            }
        } else if (xml.isEndElement() && inItem && (xml.name() == u"item" || xml.name() == u"entry")) {
            inItem = false;
            // The item is judged at its end tag, when its versions have been seen. One without a
            // usable version is skipped and does not fail the feed.
            if (versionPattern.match(itemVersion).hasMatch()) {
                item.version = itemVersion;
                if (!best || outranks(item.version, best->version))
                    best = item;
            }
        }
    }
    // A parse error also ends the loop, so best may already be set here. The feed is still refused
    // as a whole, because a better item could have followed the break.
    if (xml.hasError())
        return fail(QStringLiteral("the release feed is not well-formed XML (%1, line %2)")
                        .arg(xml.errorString())
                        .arg(xml.lineNumber()));
    if (!sawRoot)
        return fail(QStringLiteral("the release feed is empty"));
    if (!best)
        return fail(QStringLiteral("the release feed lists no version"));
    return best;
}

namespace {

struct SemanticVersion {
    QList<qint64> numbers;
    QStringList preRelease; // empty for a release
};

// "v1.10.0-beta.2+build7" becomes numbers 1, 10, 0 and pre-release parts "beta", "2". Text that
// does not fit the shape gives an empty version, which compares like 0.
SemanticVersion parseVersion(QString v)
{
    v = v.trimmed();
    if (v.startsWith(u'v') || v.startsWith(u'V'))
        v.remove(0, 1);
    static const QRegularExpression shape(QStringLiteral("^(\\d+(?:\\.\\d+)*)(?:[-.~]([0-9A-Za-z.~-]*))?(?:\\+.*)?$"));
    const QRegularExpressionMatch match = shape.match(v);
    SemanticVersion version;
    if (!match.hasMatch())
        return version;
    // Fifteen digits fit into a qint64, so the cut keeps a very long number from overflowing,
    // which would turn it into 0.
    for (const QString &part : match.captured(1).split(u'.', Qt::SkipEmptyParts))
        version.numbers.append(part.left(15).toLongLong());
    const QString pre = match.captured(2);
    if (!pre.isEmpty()) {
        static const QRegularExpression separators(QStringLiteral("[.~-]"));
        version.preRelease = pre.split(separators, Qt::SkipEmptyParts);
    }
    return version;
}

// Orders part by part: beta.2 comes before beta.11 because both second parts are numbers, where a
// text comparison would put "11" first.
int comparePreRelease(const QStringList &x, const QStringList &y)
{
    // A release (no identifiers) ranks above any of its pre-releases.
    if (x.isEmpty() || y.isEmpty())
        return x.isEmpty() == y.isEmpty() ? 0 : (x.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        bool leftNumeric = false;
        bool rightNumeric = false;
        const qint64 left = x[i].left(15).toLongLong(&leftNumeric);
        const qint64 right = y[i].left(15).toLongLong(&rightNumeric);
        if (leftNumeric && rightNumeric) {
            if (left != right)
                return left < right ? -1 : 1;
        } else if (leftNumeric != rightNumeric) {
            return leftNumeric ? -1 : 1;
        } else if (const int c = QString::compare(x[i], y[i], Qt::CaseSensitive); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    // With the shared parts equal, the shorter list ranks lower: beta comes before beta.1.
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

} // namespace

bool AutoUpdater::isPreRelease(const QString &version)
{
    return !parseVersion(version).preRelease.isEmpty();
}

int AutoUpdater::compareVersions(const QString &a, const QString &b)
{
    const SemanticVersion x = parseVersion(a);
    const SemanticVersion y = parseVersion(b);
    for (qsizetype i = 0; i < std::max(x.numbers.size(), y.numbers.size()); ++i) {
        // The shorter list is read as if padded with zeros, so "1.2" and "1.2.0" tie here and the
        // pre-release parts decide.
        const qint64 left = i < x.numbers.size() ? x.numbers[i] : 0;
        const qint64 right = i < y.numbers.size() ? y.numbers[i] : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return comparePreRelease(x.preRelease, y.preRelease);
}
