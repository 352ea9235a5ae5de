/*
 * Fetches a file over HTTP into a hidden part file, checks its hash on disk and renames it into
 * place, keeping no state between calls. download() drives the steps in a fixed order, and its
 * progress callback doubles as the watchdog that ends a stalled transfer. Once the part file has a
 * name, each failure goes through fail(), so cleanup and error travel together.
 */
#include "ModelDownloader.h"

#include "DataFolder.h"
#include "WhisperPipeline.h"

#include "HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>

namespace {

constexpr auto kPartPrefix = ".incoming-";
constexpr auto kPartSuffix = ".part";

constexpr int kNoTimeout = 0;

// The file sits in the destination's own folder so that the final rename stays within one file
// system.
QString temporaryPath(const QDir &folder)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    return folder.filePath(QString::fromLatin1(kPartPrefix) + QString::number(random, 16)
                           + QString::fromLatin1(kPartSuffix));
}

// Deletes whatever matches the part pattern, including a file another download is still writing,
// so downloads into one folder must not overlap. QDir::Hidden is needed because the names begin
// with a dot.
void removeLeftovers(const QDir &folder)
{
    const QStringList names = folder.entryList({QString::fromLatin1(kPartPrefix) + u'*' + QString::fromLatin1(kPartSuffix)},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(folder.filePath(name));
}

[[noreturn]] void fail(const QString &partPath, const QString &message)
{
    QFile::remove(partPath);
    throw WhisperError(message.toStdString());
}

} // namespace

namespace ModelDownloader {

// An empty result means failure and nothing else: even a file of zero bytes has a 40-digit hash.
QByteArray fileSha1(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

void download(const QString &url, const QString &destination, const QByteArray &sha1Hex,
              const std::function<void(double fraction)> &onProgress, int stallTimeoutMs)
{
    const QDir folder = QFileInfo(destination).absoluteDir();
    if (!folder.exists() && !DataFolder::ensureFolder(folder.absolutePath())) // private (0700), as the data folder
        throw WhisperError(QStringLiteral("cannot create the model folder %1").arg(folder.absolutePath()).toStdString());
    removeLeftovers(folder);

    const QString partPath = temporaryPath(folder);
    // Its own stall rule below counts received bytes only.
    HttpRequest request{.method = "GET", .url = url, .timeoutMs = kNoTimeout, .stallTimeoutMs = 0};
    request.downloadPath = partPath;
    // The HTTP layer calls this about once a second even while nothing arrives.
    qint64 lastReceived = -1;
    QElapsedTimer sinceData;
    sinceData.start();
    bool stalled = false;
    request.onProgress = [&](qint64 received, qint64 total) {
        // lastReceived starts at -1, so even a first report of 0 bytes counts as a change and
        // restarts the clock. With the default of 60000 ms, the first call that finds the count
        // unchanged for longer than that returns false, which ends the transfer.
        if (received != lastReceived) {
            lastReceived = received;
            sinceData.restart();
        } else if (sinceData.elapsed() > stallTimeoutMs) {
            stalled = true;
            return false;
        }
        if (onProgress && total > 0)
            onProgress(std::clamp(double(received) / double(total), 0.0, 1.0));
        return true;
    };

    const HttpResponse response = Http::perform(request);
    // Tested before the response, because the transfer was ended by the callback and the message
    // should name the stall.
    if (stalled)
        fail(partPath, QStringLiteral("model download from %1 failed: nothing received for %2 s")
                           .arg(url).arg(stallTimeoutMs / 1000.0));
    if (!response.ok())
        fail(partPath, QStringLiteral("model download from %1 failed: %2").arg(url, response.error));
    if (response.status != 200)
        fail(partPath, QStringLiteral("model download from %1 failed: HTTP %2").arg(url).arg(response.status));

    // Hashing what reached the disk catches a bad write as well as a damaged transfer.
    const QByteArray actual = fileSha1(partPath);
    if (actual.isEmpty())
        fail(partPath, QStringLiteral("cannot read the downloaded model %1").arg(partPath));
    if (actual != sha1Hex.toLower())
        fail(partPath, QStringLiteral("downloaded model from %1 has SHA-1 %2, expected %3")
                           .arg(url, QString::fromLatin1(actual), QString::fromLatin1(sha1Hex.toLower())));

    // rename() replaces a damaged file of the same name in one step.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partPath).toStdString(), QFile::encodeName(destination).toStdString(), error);
    // The error_code overload does not throw, which leaves fail() the chance to delete the part
    // file.
    if (error)
        fail(partPath, QStringLiteral("cannot move the downloaded model to %1: %2")
                           .arg(destination, QString::fromStdString(error.message())));
}

} // namespace ModelDownloader
