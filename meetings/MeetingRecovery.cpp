#include "MeetingRecovery.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "KeptChunkAudio.h"
#include "LiveMeetingFile.h"
#include "MeetingChunking.h"
#include "MeetingFile.h"
#include "MeetingFolderLock.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Never destroyed: the recovery runs on the task pool, also while the program ends.
const QRegularExpression &liveName()
{
    static const auto *pattern = new QRegularExpression(u"^(meeting_.+\\.md)\\.recording$"_s);
    return *pattern;
}

const QRegularExpression &cutLiveWriteName()
{
    static const auto *pattern = new QRegularExpression(u"^meeting_.+\\.md\\.recording\\.[A-Za-z0-9]{6}$"_s);
    return *pattern;
}

const QRegularExpression &keptAudioName()
{
    static const auto *pattern = new QRegularExpression(u"^(meeting_.+)-chunk(\\d+)(_\\d+)?\\.wav$"_s);
    return *pattern;
}

struct KeptAudio {
    QString name;
    qint64 index = 0;
};

// The start in the name "meeting_yyyy-MM-dd_HH-mm-ss…" (local time); invalid when it has none.
QDateTime startOf(const QString &stem)
{
    return QDateTime::fromString(stem.mid(8, 19), u"yyyy-MM-dd_HH-mm-ss"_s);
}

// Seconds from the meeting's start, as well as the file tells. The kept audio was written when
// its chunk failed or the program ended, a little after the chunk's end: its time is the file's
// modification less its length, which its header and size tell: the samples are never read (a
// long meeting keeps hundreds of megabytes), and the header only for audio that is tied back.
double timestampOf(const QDir &folder, const QString &name, const QDateTime &start)
{
    const QString path = folder.filePath(name);
    if (!start.isValid())
        return 0;
    const double length = WavFile::seconds(path).value_or(0);
    const double since = double(start.msecsTo(QFileInfo(path).lastModified())) / 1000.0;
    return std::max(0.0, since - length);
}

bool removeLeftover(const QString &path, MeetingRecovery::Outcome &outcome)
{
    if (!QFile::remove(path)) {
        appLog(u"[Murmo] ERROR: cannot remove "_s + path);
        return false;
    }
    outcome.removed << path;
    return true;
}

// A meeting of its own for audio whose meeting has no file: its lines, in chunk order.
bool writeAudioOnlyMeeting(const QDir &folder, const QString &path, const std::vector<KeptAudio> &audio,
                           const QDateTime &start)
{
    MeetingRecord record;
    double end = 0;
    for (const KeptAudio &kept : audio) {
        TranscriptSegment line;
        line.index = kept.index;
        line.timestamp = timestampOf(folder, kept.name, start);
        line.speaker = MeetingChunking::transcriptionMicSpeaker();
        line.text = KeptChunkAudio::lineText(kept.name);
        record.segments.push_back(line);
        end = std::max(end, line.timestamp);
    }
    if (start.isValid())
        record.recordingStart = start;
    record.elapsedTime = end;
    const std::optional<QByteArray> bytes = MeetingFile::fileBytes(record);
    return bytes && AtomicFile::write(path, *bytes);
}

// Moves the chunks a program left in flight (`leftChunks`, in the temporary folder) beside
// their meetings as kept audio, each with its own time; the names moved, by meeting file. A
// chunk whose audio the program's end already kept beside its meeting is removed.
std::map<QString, QStringList> moveLeftChunks(const QDir &folder, const QStringList &leftChunks,
                                              MeetingRecovery::Outcome &outcome)
{
    std::map<QString, QStringList> moved;
    for (const QString &left : leftChunks) {
        const QString name = QFileInfo(left).fileName();
        const QRegularExpressionMatch match = keptAudioName().match(name);
        const QString meetingName = match.captured(1) + u".md"_s;
        if (!match.hasMatch() || !KeptChunkAudio::belongsTo(name, meetingName) || !QFileInfo::exists(left))
            continue;
        const QString index = match.captured(2);
        if (folder.exists(match.captured(1) + u"-chunk"_s + index + u".wav"_s)) {
            removeLeftover(left, outcome); // kept at the program's end, its transcription cut off after
            continue;
        }
        const QString kept = KeptChunkAudio::freeName(folder.path(), meetingName, index.toLongLong());
        const QString target = folder.filePath(kept);
        const QDateTime written = QFileInfo(left).lastModified();
        // A rename, or a copy and a removal from the temporary folder's file system.
        if (!QFile::rename(left, target)) {
            appLog(u"[Murmo] ERROR: cannot keep "_s + left + u" as "_s + target);
            continue;
        }
        QFile keptFile(target);
        if (!keptFile.open(QIODevice::ReadWrite) || !keptFile.setFileTime(written, QFileDevice::FileModificationTime))
            appLog(u"[Murmo] ERROR: cannot keep the time of "_s + target);
        moved[meetingName] << kept;
        const QString meetingPath = folder.filePath(meetingName);
        if (!outcome.keptWith.contains(meetingPath))
            outcome.keptWith << meetingPath;
    }
    return moved;
}

} // namespace

namespace MeetingRecovery {

QString withKeptAudioLines(const QString &text, const QList<QPair<QString, double>> &lines)
{
    if (lines.isEmpty())
        return text;
    QString added;
    const QString speaker = MeetingChunking::transcriptionMicSpeaker().label;
    for (const auto &[name, timestamp] : lines)
        added += u"**["_s + MeetingFile::elapsedString(timestamp) + u"] "_s + speaker + u":** "_s
                 + KeptChunkAudio::lineText(name) + u"\n\n"_s;
    // The writer's block is the file's end (a marker quoted in the user's notes comes before it).
    const qsizetype block = text.lastIndexOf(u"\n\n<!-- MURMO_META"_s);
    if (block < 0)
        return text + (text.endsWith(u"\n\n"_s) || text.isEmpty() ? QString() : u"\n\n"_s) + added;
    const QString before = text.left(block);
    if (!before.endsWith(u"\n\n"_s))
        added.prepend(before.endsWith(u'\n') ? u"\n"_s : u"\n\n"_s);
    QString result = before + added + text.mid(block);
    static const auto *count = new QRegularExpression(u"(\\n[ \\t]*segments: )(\\d+)"_s);
    const QRegularExpressionMatch found = count->match(result, result.lastIndexOf(u"<!-- MURMO_META"_s));
    if (found.hasMatch())
        result.replace(found.capturedStart(2), found.capturedLength(2),
                       QString::number(found.captured(2).toLongLong() + lines.size()));
    return result;
}

Outcome recover(const QString &directory, const QStringList &leftChunks)
{
    Outcome outcome;
    const QDir folder(directory);
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
    auto isLeftover = [](const QString &name) {
        return name.endsWith(LiveMeetingFile::suffix) || cutLiveWriteName().match(name).hasMatch()
               || keptAudioName().match(name).hasMatch();
    };
    if (directory.isEmpty())
        return outcome;
    if (!leftChunks.isEmpty())
        DataFolder::ensureFolder(directory);
    if (!folder.exists())
        return outcome;
    const QStringList first = folder.entryList(filters);
    if (leftChunks.isEmpty() && std::none_of(first.cbegin(), first.cend(), isLeftover))
        return outcome;
    const MeetingFolderLock lock(directory, MeetingFolderLock::Kind::ExclusiveIfFree);
    if (!lock.held()) {
        appLog(u"[Murmo] Meetings left by an ended program are recovered at a later start: a meeting is being recorded in "_s
               + directory);
        return outcome;
    }
    const std::map<QString, QStringList> moved = moveLeftChunks(folder, leftChunks, outcome);

    // Listed again under the lock: a recording that ended meanwhile removed its live file.
    const QStringList names = folder.entryList(filters, QDir::Name);
    const QSet<QString> present(names.cbegin(), names.cend());

    // Kept audio by the meeting file it is named after.
    std::map<QString, std::vector<KeptAudio>> audioOf;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = keptAudioName().match(name);
        const QString meetingName = match.captured(1) + u".md"_s;
        if (!match.hasMatch() || !KeptChunkAudio::belongsTo(name, meetingName))
            continue;
        audioOf[meetingName].push_back({name, match.captured(2).toLongLong()});
    }

    for (const QString &name : names) {
        if (cutLiveWriteName().match(name).hasMatch()) {
            removeLeftover(folder.filePath(name), outcome);
            continue;
        }
        const QRegularExpressionMatch live = liveName().match(name);
        if (!live.hasMatch())
            continue;
        const QString meetingName = live.captured(1);
        const QString livePath = folder.filePath(name);
        const QString meetingPath = folder.filePath(meetingName);
        if (present.contains(meetingName)) {
            // Saved by its stop; only the copy's removal was lost.
            removeLeftover(livePath, outcome);
            continue;
        }
        QFile file(livePath);
        if (!file.open(QIODevice::ReadOnly)) {
            appLog(u"[Murmo] ERROR: Meeting not recovered from "_s + livePath + u": "_s + file.errorString());
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QList<QPair<QString, double>> untold;
        for (const KeptAudio &audio : audioOf[meetingName]) {
            if (!text.contains(KeptChunkAudio::lineText(audio.name)))
                untold.append({audio.name, timestampOf(folder, audio.name, startOf(meetingName.chopped(3)))});
        }
        const bool recovered = untold.isEmpty() ? QFile::rename(livePath, meetingPath)
                                                : AtomicFile::write(meetingPath, withKeptAudioLines(text, untold).toUtf8())
                                                      && removeLeftover(livePath, outcome);
        if (!recovered) {
            appLog(u"[Murmo] ERROR: Meeting not recovered from "_s + livePath);
            continue;
        }
        AtomicFile::syncFolderOf(meetingPath);
        outcome.recovered << meetingPath;
        appLog(u"[Murmo] Meeting recovered, the program had ended while it was recorded: "_s + meetingPath
               + (untold.isEmpty() ? QString() : u" (%1 kept audio tied back)"_s.arg(untold.size())));
    }

    // Audio whose meeting has no file at all: a meeting of its own.
    for (auto &[meetingName, audio] : audioOf) {
        const QString stem = meetingName.chopped(3);
        if (present.contains(meetingName) || present.contains(stem + u".txt"_s)
            || present.contains(meetingName + LiveMeetingFile::suffix))
            continue;
        std::sort(audio.begin(), audio.end(), [](const KeptAudio &a, const KeptAudio &b) { return a.index < b.index; });
        const QString meetingPath = folder.filePath(meetingName);
        if (!writeAudioOnlyMeeting(folder, meetingPath, audio, startOf(stem))) {
            appLog(u"[Murmo] ERROR: Meeting not recovered from its kept audio: "_s + meetingPath);
            continue;
        }
        outcome.recovered << meetingPath;
        appLog(u"[Murmo] Meeting recovered from its kept audio, the program had ended while it was recorded: %1 (%2 parts)"_s
                   .arg(meetingPath)
                   .arg(audio.size()));
    }

    // Chunks left in flight after their meeting's stop had written its file: lines of it now.
    for (const auto &[meetingName, audio] : moved) {
        const QString meetingPath = folder.filePath(meetingName);
        QFile file(meetingPath);
        if (!file.open(QIODevice::ReadOnly))
            continue; // tied back above, or no meeting file could be made: logged there
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QList<QPair<QString, double>> untold;
        for (const QString &name : audio) {
            if (!text.contains(KeptChunkAudio::lineText(name)))
                untold.append({name, timestampOf(folder, name, startOf(meetingName.chopped(3)))});
        }
        if (untold.isEmpty())
            continue;
        if (!AtomicFile::write(meetingPath, withKeptAudioLines(text, untold).toUtf8())) {
            appLog(u"[Murmo] ERROR: Kept audio not tied back to "_s + meetingPath);
            continue;
        }
        appLog(u"[Murmo] %1 kept audio tied back to its meeting: %2"_s.arg(untold.size()).arg(meetingPath));
    }
    return outcome;
}

} // namespace MeetingRecovery
