/*
 * Turns an index of meeting files into bytes and back, and reads and replaces the file that holds
 * them. The bytes are an outer frame (magic, format, payload, checksum) around a payload with a
 * count and one record per file. Reading runs from the capped file read through the frame checks
 * to the records, and a failed check at any stage gives an empty index, never a partial one.
 * Encoder and decoder share no description of a record, so their field order and types must be
 * kept in step by hand.
 */
#include "MeetingIndex.h"

#include "CappedJson.h"

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace MeetingIndex {

namespace {

constexpr quint32 kIndexMagic = 0x4f4d4c49; // "OMLI"
// Raise this whenever the fields of a record, their order or their types change: the decoder then
// drops older files instead of misreading them.
constexpr quint32 kIndexFormat = 1;
constexpr qint64 kMaxIndexBytes = 64 * 1024 * 1024;


// The 64-bit FNV-1a hash, which finds accidental damage to the payload. Each byte goes through
// quint8 first, as a negative char would be sign-extended and flip the upper bits too.
quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Both parts go out as 64 bits, so the layout does not depend on the platform's time_t and long.
void writeTime(QDataStream &out, const timespec &t)
{
    out << qint64(t.tv_sec) << qint64(t.tv_nsec);
}

void readTime(QDataStream &in, timespec &t)
{
    qint64 sec = 0, nsec = 0;
    in >> sec >> nsec;
    t.tv_sec = time_t(sec);
    t.tv_nsec = long(nsec);
}

} // namespace

QByteArray encodeIndex(const std::vector<std::pair<QString, const Entry *>> &entries)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(entries.size());
        for (const auto &[name, entry] : entries) {
            const PastMeeting &m = entry->meeting;
            out << name << entry->version.path << quint64(entry->version.device) << quint64(entry->version.inode)
                << qint64(entry->version.size);
            writeTime(out, entry->version.modified);
            writeTime(out, entry->version.changed);
            // Optional values are written as plain strings to keep each record's field sequence
            // fixed; the notes also get a flag, which tells notes with an empty title from no
            // notes.
            out << entry->statedAtNs << entry->skipped << m.subject << m.duration << m.segmentCount
                << m.speakerCount << m.enhancedNotes.has_value()
                << (m.enhancedNotes ? m.enhancedNotes->title : QString())
                << (m.meetingTemplate ? MeetingTemplates::rawValue(*m.meetingTemplate) : QString())
                << (m.mode ? MeetingModes::rawValue(*m.mode) : QString()) << m.isMarkdown;
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kIndexMagic << kIndexFormat << payload << fnv1a(payload);
    return bytes;
}

namespace {

Index decodeIndex(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    QByteArray payload;
    quint64 sum = 0;
    in >> magic;
    // Tested before the rest is read, so that a foreign file's bytes are not taken for a payload
    // length.
    if (in.status() != QDataStream::Ok || magic != kIndexMagic)
        return {};
    in >> format >> payload >> sum;
    // A stream keeps its first error, so one status test covers the three reads.
    if (in.status() != QDataStream::Ok || format != kIndexFormat || !in.atEnd() || sum != fnv1a(payload))
        return {};

    QDataStream p(payload);
    p.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    p >> count;
    // A record takes more than 16 bytes, so a larger count cannot be true and is refused before
    // reserve() allocates for it: a payload of 1600 bytes allows at most 100.
    if (p.status() != QDataStream::Ok || qint64(count) > payload.size() / 16)
        return {};
    Index index;
    index.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        Entry entry;
        PastMeeting &m = entry.meeting;
        quint64 device = 0, inode = 0;
        qint64 size = 0;
        bool hasNotes = false;
        QString title, meetingTemplate, mode;
        p >> name >> entry.version.path >> device >> inode >> size;
        readTime(p, entry.version.modified);
        readTime(p, entry.version.changed);
        p >> entry.statedAtNs >> entry.skipped >> m.subject >> m.duration >> m.segmentCount >> m.speakerCount
            >> hasNotes >> title >> meetingTemplate >> mode >> m.isMarkdown;
        if (p.status() != QDataStream::Ok || !isMeetingFileName(name))
            return {};
        entry.version.device = dev_t(device);
        entry.version.inode = ino_t(inode);
        entry.version.size = off_t(size);
        if (hasNotes)
            m.enhancedNotes = EnhancedMeetingNotes{.title = title};
        m.meetingTemplate = MeetingTemplates::fromRawValue(meetingTemplate);
        m.mode = MeetingModes::fromRawValue(mode);
        index.insert(name, std::move(entry));
    }
    if (!p.atEnd())
        return {};
    return index;
}

} // namespace

Index readIndex(const QString &path)
{
    bool missing = false;
    QString problem;
    const std::optional<QByteArray> bytes = CappedJson::readBytes(path, kMaxIndexBytes, &missing, &problem);
    return bytes ? decodeIndex(*bytes) : Index();
}

void writeIndex(const QString &path, const QByteArray &bytes)
{
    // The temporary file is in the target's own folder, as rename() cannot cross file systems; the
    // random suffix keeps concurrent writers apart.
    QFile file(path + u".tmp-"_s + QString::number(QRandomGenerator::global()->generate64(), 36));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // rename() replaces an existing index in one step, where QFile::rename would refuse to
    // overwrite it.
    if (!written || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        file.remove();
}

} // namespace MeetingIndex
