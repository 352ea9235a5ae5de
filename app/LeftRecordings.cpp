#include "LeftRecordings.h"

#include "AppLog.h"
#include "DictationController.h"
#include "SetAsideFiles.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::mutex &meetingChunksMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList &meetingChunksLeft()
{
    static QStringList chunks;
    return chunks;
}

} // namespace

QString LeftRecordings::meetingChunkFolder(const QString &temporaryFolder)
{
    return temporaryFolder.isEmpty() ? QString() : temporaryFolder + u"/meetings"_s;
}

QStringList LeftRecordings::takeMeetingChunks()
{
    std::lock_guard lock(meetingChunksMutex());
    return std::exchange(meetingChunksLeft(), {});
}

QStringList LeftRecordings::claim(const QString &temporaryFolder, const QString &keptIn)
{
    if (temporaryFolder.isEmpty() || keptIn.isEmpty())
        return {};
    // Never closed: the lock lasts as long as this copy runs.
    const QByteArray lockPath = QFile::encodeName(temporaryFolder + u"/.in-use"_s);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        appLog(u"[Murmo] ERROR: Could not lock the temporary folder %1: %2"_s.arg(temporaryFolder, QString::fromLocal8Bit(strerror(errno))));
        return {};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::flock(fd, LOCK_SH); // another copy runs: what is there is its own
        return {};
    }
    // A recording's chunks and the copies made of them (voice-isolated, prepared for upload)
    // are named by a new UUID; other files there (an onboarding sample) are not recordings.
    static const QRegularExpression recording(
        u"^(murmo_pre_)?[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList left;
    const QFileInfoList entries = QDir(temporaryFolder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (recording.match(entry.fileName()).hasMatch())
            left << entry.absoluteFilePath();
    }
    // A meeting's chunks are named after the meeting file, so that its recovery ties them back
    // to it; the upload copies made of them go, as the meeting keeps the audio itself.
    static const QRegularExpression meetingChunk(u"^meeting_.+-chunk\\d+(_\\d+)?\\.wav$"_s);
    static const QRegularExpression uploadCopy(u"^murmo_pre_.+\\.wav$"_s);
    QStringList chunks;
    const QString meetingFolder = meetingChunkFolder(temporaryFolder);
    for (const QFileInfo &entry : QDir(meetingFolder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (meetingChunk.match(entry.fileName()).hasMatch())
            chunks << entry.absoluteFilePath();
        else if (uploadCopy.match(entry.fileName()).hasMatch() && !QFile::remove(entry.absoluteFilePath()))
            appLog(u"[Murmo] ERROR: cannot remove "_s + entry.absoluteFilePath());
    }
    ::flock(fd, LOCK_SH);
    if (!chunks.isEmpty()) {
        appLog(u"[Murmo] %1 meeting chunk(s) left by a program that ended without quitting — keeping them with their meetings"_s
                   .arg(chunks.size()));
        std::lock_guard lock(meetingChunksMutex());
        meetingChunksLeft() += chunks;
    }
    if (left.isEmpty())
        return {};
    appLog(u"[Murmo] %1 recording file(s) left by a program that ended without quitting — keeping them in failed_recordings"_s
               .arg(left.size()));
    Tasks::run([left, keptIn] {
        DictationController::keepRecordings(keptIn, left);
        SetAsideFiles::report({.path = keptIn, .keptAt = keptIn, .stillUsed = SetAsideFiles::StillUsed::Nothing});
    });
    return left;
}
