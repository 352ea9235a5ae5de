#include "AutoUpdater.h"

#include "AppLog.h"
#include "HttpClient.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QMessageBox>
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
        QString text = QStringLiteral("Orvella %1 is available. You have version %2.")
                           .arg(latest.version.toHtmlEscaped(), currentVersion.toHtmlEscaped());
        if (!latest.link.isEmpty())
            text += QStringLiteral("<br><a href=\"%1\">About this release</a>").arg(latest.link.toHtmlEscaped());
        return text;
    }
    case Kind::upToDate:
        return QStringLiteral("You have the newest version of Orvella (%1).").arg(currentVersion.toHtmlEscaped());
    case Kind::notConfigured:
        return QStringLiteral("Update checks are not set up: no release feed is configured (ORVELLA_UPDATE_FEED_URL).");
    case Kind::failed:
        return QStringLiteral("Could not check for updates: %1").arg(error.toHtmlEscaped());
    }
    return {};
}

AutoUpdater::AutoUpdater()
{
    ++created;
}

AutoUpdater &AutoUpdater::shared()
{
    static AutoUpdater *updater = new AutoUpdater; // lives until the process ends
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
    const QString feedUrl = qEnvironmentVariable("ORVELLA_UPDATE_FEED_URL");
    const QString version = QCoreApplication::applicationVersion();
    runTask([feedUrl, version] { return check(feedUrl, version); }, this, [this](UpdateCheckResult result) {
        checking_ = false;
        if (result.kind == UpdateCheckResult::Kind::failed)
            appLog(QStringLiteral("[Murmo] ERROR: update check failed: ") + result.error);
        if (present)
            present(result);
        else
            showDialog(result);
    });
}

void AutoUpdater::showDialog(const UpdateCheckResult &result)
{
    auto *box = new QMessageBox(result.kind == UpdateCheckResult::Kind::failed ? QMessageBox::Warning
                                                                               : QMessageBox::Information,
                                QStringLiteral("Check for Updates"), result.message());
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->raise();
    box->activateWindow();
}

UpdateCheckResult AutoUpdater::check(const QString &feedUrl, const QString &currentVersion)
{
    UpdateCheckResult result;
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
    if (response.status != 200) {
        result.error = QStringLiteral("the release feed answered with status %1").arg(response.status);
        return result;
    }
    QString error;
    const std::optional<ReleaseFeedItem> latest = parseFeed(response.body, &error);
    if (!latest) {
        result.error = error;
        return result;
    }
    result.latest = *latest;
    result.kind = compareVersions(latest->version, currentVersion) > 0 ? UpdateCheckResult::Kind::updateAvailable
                                                                       : UpdateCheckResult::Kind::upToDate;
    return result;
}

std::optional<ReleaseFeedItem> AutoUpdater::parseFeed(const QByteArray &document, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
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
                item = {};
                itemVersion.clear();
            } else if (inItem && isVersionName(name)) {
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (itemVersion.isEmpty() || name == u"shortVersionString")
                    itemVersion = text;
            } else if (inItem && name == u"link") {
                // RSS: the address is the text; Atom: the href attribute.
                const QString href = xml.attributes().value(QStringLiteral("href")).toString();
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                if (item.link.isEmpty())
                    item.link = safeLink(href.isEmpty() ? text : href);
            } else if (inItem && name == u"enclosure") {
                for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                    if (isVersionName(attribute.name())
                        && (itemVersion.isEmpty() || attribute.name() == u"shortVersionString"))
                        itemVersion = attribute.value().toString().trimmed();
                }
            }
        } else if (xml.isEndElement() && inItem && (xml.name() == u"item" || xml.name() == u"entry")) {
            inItem = false;
            if (versionPattern.match(itemVersion).hasMatch()) {
                item.version = itemVersion;
                if (!best || compareVersions(item.version, best->version) > 0)
                    best = item;
            }
        }
    }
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

int AutoUpdater::compareVersions(const QString &a, const QString &b)
{
    auto parts = [](QString v) {
        v = v.trimmed();
        if (v.startsWith(u'v') || v.startsWith(u'V'))
            v.remove(0, 1);
        // Only the dotted numbers count; a suffix such as "-rc1" is ignored.
        static const QRegularExpression numbers(QStringLiteral("^\\d+(\\.\\d+)*"));
        const QString head = numbers.match(v).captured(0);
        QList<qint64> list;
        for (const QString &part : head.split(u'.', Qt::SkipEmptyParts))
            list.append(part.left(15).toLongLong());
        return list;
    };
    const QList<qint64> x = parts(a);
    const QList<qint64> y = parts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 left = i < x.size() ? x[i] : 0;
        const qint64 right = i < y.size() ? y[i] : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}
