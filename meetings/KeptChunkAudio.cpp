/*
 * Ties a meeting file, the WAV files of its untranscribed chunks and the transcript lines naming
 * them together by name alone. lineText writes the mark and fileNameIn reads it back, so both rest
 * on the same prefix and closing bracket. freeName makes the names that belongsTo recognises, and
 * removeAllOf deletes only what passes that check. withTranscribedLine works on a meeting file's
 * text in memory and returns the new text, which the caller has to save.
 */
#include "KeptChunkAudio.h"

#include "MeetingTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Saved transcripts hold this text: once it changes, fileNameIn no longer finds the marks written
// before.
const QString kLinePrefix = u"[Audio not transcribed, kept in "_s;

// A name made by freeName: no path, no hidden file, ".wav".
bool isPlainWavName(QStringView name)
{
    // The length test refuses a bare ".wav". A slash would let a transcript line name a file in
    // another folder.
    return name.size() > 4 && name.endsWith(u".wav"_s) && !name.contains(u'/') && !name.startsWith(u'.')
        && !name.contains(u'\n') && !name.contains(u']');
}

QString stemOf(const QString &meetingFileName)
{
    // Only the last dot counts, and not one in first place: "a.b.md" gives "a.b", while ".md"
    // stays whole.
    const qsizetype dot = meetingFileName.lastIndexOf(u'.');
    return dot > 0 ? meetingFileName.left(dot) : meetingFileName;
}

} // namespace

namespace KeptChunkAudio {

QString lineText(const QString &fileName)
{
    return kLinePrefix + fileName + u']';
}

std::optional<QString> fileNameIn(QStringView text)
{
    if (!text.startsWith(kLinePrefix) || !text.endsWith(u']'))
        return std::nullopt;
    // The prefix holds no ']', so the text is at least one character longer than it and this
    // length cannot be negative.
    const QStringView name = text.sliced(kLinePrefix.size(), text.size() - kLinePrefix.size() - 1);
    if (!isPlainWavName(name))
        return std::nullopt;
    return name.toString();
}

bool hasTranscribedText(const std::vector<TranscriptSegment> &segments)
{
    return std::any_of(segments.begin(), segments.end(),
                       [](const TranscriptSegment &s) { return !fileNameIn(s.text); });
}

QStringList fileNamesIn(const QStringList &texts)
{
    QStringList names;
    for (const QString &text : texts) {
        if (const std::optional<QString> name = fileNameIn(text); name && !names.contains(*name))
            names << *name;
    }
    return names;
}

QString freeName(const QString &directory, const QString &meetingFileName, qint64 index)
{
    const QString stem = stemOf(meetingFileName) + u"-chunk"_s + QString::number(index);
    const QDir folder(directory);
    QString name = stem + u".wav"_s;
    // For index 3 of "meeting_5.md" this tries "meeting_5-chunk3.wav", then
    // "meeting_5-chunk3_2.wav". It only looks: the name is not taken until the caller writes the
    // file.
    for (int n = 2; folder.exists(name); ++n)
        name = stem + u'_' + QString::number(n) + u".wav"_s;
    return name;
}

bool belongsTo(const QString &name, const QString &meetingFileName)
{
    static const QRegularExpression tail(u"^-chunk\\d+(_\\d+)?\\.wav$"_s);
    const QString stem = stemOf(meetingFileName);
    // What follows the stem must match as a whole: for "meeting_5.md", the name
    // "meeting_5_2-chunk0.wav" leaves "_2-chunk0.wav" and is refused, as it belongs to
    // "meeting_5_2.md".
    return !stem.isEmpty() && name.startsWith(stem) && isPlainWavName(name)
        && tail.match(QStringView(name).sliced(stem.size())).hasMatch();
}

bool removeAllOf(const QString &directory, const QString &meetingFileName)
{
    const QString stem = stemOf(meetingFileName);
    // Without a usable stem nothing is looked for, and that counts as success.
    if (stem.isEmpty() || stem.contains(u'/'))
        return true;
    const QDir folder(directory);
    bool removed = true;
    // Only names of this meeting's chunks: a pattern of the stem alone would catch "_2"'s too.
    const QStringList names = folder.entryList({stem + u"-chunk*.wav"_s}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        // The removal stands before the &&, so one failure does not keep the remaining files from
        // being removed.
        if (belongsTo(name, meetingFileName))
            removed = QFile::remove(folder.filePath(name)) && removed;
    }
    return removed;
}

std::optional<QString> withTranscribedLine(const QString &meetingText, const QString &name, const QString &text)
{
    const QString mark = lineText(name);
    // The transcript lies before the metadata block; a mark quoted in it is not a line.
    const qsizetype blockAt = meetingText.indexOf(u"<!-- MURMO_META"_s);
    const qsizetype end = blockAt < 0 ? meetingText.size() : blockAt;
    for (qsizetype at = meetingText.indexOf(mark); at >= 0 && at < end; at = meetingText.indexOf(mark, at + 1)) {
        // lastIndexOf takes -1 as the last character, so a mark at position 0 needs its own case.
        // When no line break is found, -1 + 1 gives 0 too.
        const qsizetype lineStart = at > 0 ? meetingText.lastIndexOf(u'\n', at - 1) + 1 : 0;
        qsizetype lineEnd = meetingText.indexOf(u'\n', at);
        if (lineEnd < 0)
            lineEnd = meetingText.size();
        const QStringView line = QStringView(meetingText).sliced(lineStart, lineEnd - lineStart).trimmed();
        // A transcript line ("[m:ss] name: " or "**[m:ss] name:** ", with or without the
        // bookmark star) that ends with the mark.
        if (!(line.startsWith(u"**["_s) || line.startsWith(u'[')) || !line.endsWith(mark))
            continue;
        if (!text.isEmpty()) {
            QString oneLine = text;
            oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
            QString result = meetingText;
            // Only the mark is replaced: the time and name before it stay, and the segment count
            // still holds.
            result.replace(at, mark.size(), oneLine);
            return result;
        }
        // Nothing was said: the line goes, with the empty line that follows it.
        qsizetype cut = lineEnd < meetingText.size() ? lineEnd + 1 : lineEnd;
        if (cut < meetingText.size() && meetingText.at(cut) == u'\n')
            ++cut;
        QString result = meetingText;
        result.remove(lineStart, cut - lineStart);
        static const QRegularExpression count(u"(\\n[ \\t]*segments: )(\\d+)"_s);
        // Searched again because the removal moved the block. A count of 12 becomes 11, and a
        // count of 0 is left alone.
        const qsizetype block = result.indexOf(u"<!-- MURMO_META"_s);
        if (block >= 0) {
            const QRegularExpressionMatch found = count.match(result, block);
            if (found.hasMatch() && found.captured(2).toLongLong() > 0)
                result.replace(found.capturedStart(2), found.capturedLength(2),
                               QString::number(found.captured(2).toLongLong() - 1));
        }
        return result;
    }
    return std::nullopt;
}

} // namespace KeptChunkAudio
