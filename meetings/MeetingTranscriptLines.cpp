#include "MeetingTranscriptLines.h"

#include "BlankTrim.h"
#include "MeetingFileVersion.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace {

const QString kStar = u" \u2B50"_s;

// The writer puts a no-break space where a name holds ": ", where a name or text holds
// " \u2B50" and before a star that begins one (MeetingFile.cpp): this reader would split at
// those or drop them.
const QString kSpacedStar = u"\u00A0\u2B50"_s;

QString restoredText(QStringView text)
{
    if (!text.contains(QChar(0x00A0)))
        return text.toString();
    if (text.startsWith(kSpacedStar))
        text = text.sliced(1);
    QString restored = text.toString();
    restored.replace(kSpacedStar, kStar);
    return restored;
}

QString restoredName(QStringView name)
{
    QString restored = restoredText(name);
    if (name.contains(QChar(0x00A0)))
        restored.replace(u":\u00A0"_s, u": "_s);
    return restored;
}

// A segment's id only tells segments apart while the program runs: a per-thread generator
// (seeded from the system's) makes one in nanoseconds, where QUuid::createUuid() takes a
// quarter of a microsecond, which added up to half the reading time of a long meeting.
QUuid newSegmentId()
{
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        return QRandomGenerator64(seed.data(), qsizetype(seed.size()));
    }();
    QUuid id;
    const quint64 high = generator.generate64();
    const quint64 low = generator.generate64();
    id.data1 = uint(high >> 32);
    id.data2 = ushort(high >> 16);
    id.data3 = ushort((high & 0x0fff) | 0x4000); // version 4: random
    for (int i = 0; i < 8; ++i)
        id.data4[i] = uchar(low >> (8 * i));
    id.data4[0] = uchar((id.data4[0] & 0x3f) | 0x80); // the RFC 4122 variant
    return id;
}

} // namespace

namespace MeetingLibrary::files {

QStringView transcriptIn(QStringView text, const MeetingTextLayout &layout)
{
    return text.sliced(layout.transcript.body, layout.transcript.end - layout.transcript.body);
}

} // namespace MeetingLibrary::files

namespace MeetingLibrary {

std::vector<PastMeetingSegment> parseTranscriptLines(QStringView text)
{
    std::vector<PastMeetingSegment> segments;
    // Speakers in order of first appearance; their labels are shared by their segments. A
    // meeting has a few, looked up in the list; a file of many more (hand-made or hostile)
    // gets an index, so that the parse stays linear.
    constexpr size_t kFewSpeakers = 16;
    std::vector<QString> speakers;
    QHash<QString, qint64> speakerIndex;
    // The bold form and the bookmark star are rewritten in this buffer, which keeps its
    // memory from line to line.
    QString rewritten;
    forEachLine(text, [&](QStringView raw) {
        const QStringView trimmed = trimBlanks(raw);
        if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u"**["))
            return true;
        QStringView line = trimmed;
        if (trimmed.startsWith(u"**[") || trimmed.contains(QChar(u'\u2B50'))) {
            rewritten.resize(0);
            rewritten.append(trimmed);
            if (rewritten.startsWith(u"**["_s)) {
                rewritten.remove(0, 2);
                const qsizetype bold = rewritten.indexOf(u":**"_s);
                if (bold >= 0)
                    rewritten.replace(bold, 3, u":"_s);
            }
            if (rewritten.contains(QChar(u'\u2B50')))
                rewritten.remove(kStar);
            line = rewritten;
        }
        const qsizetype close = line.indexOf(u']');
        if (!line.startsWith(u'[') || close < 0)
            return true;
        PastMeetingSegment segment{.id = newSegmentId()};
        segment.timestamp = line.sliced(1, close - 1).toString();
        const QStringView rest = trimBlanks(line.sliced(close + 1));
        const qsizetype colon = rest.indexOf(u": "_s);
        if (colon >= 0) {
            const QStringView written = rest.first(colon);
            const QString restored = written.contains(QChar(0x00A0)) ? restoredName(written) : QString();
            const QStringView name = restored.isNull() ? written : QStringView(restored);
            qint64 index = -1;
            if (speakers.size() <= kFewSpeakers) {
                const auto found = std::find(speakers.cbegin(), speakers.cend(), name);
                if (found != speakers.cend())
                    index = found - speakers.cbegin();
            } else {
                index = speakerIndex.value(name.toString(), -1);
            }
            if (index < 0) {
                index = qint64(speakers.size());
                speakers.push_back(name.toString());
                if (speakers.size() > kFewSpeakers) {
                    if (speakerIndex.isEmpty()) {
                        for (size_t i = 0; i < speakers.size(); ++i)
                            speakerIndex.insert(speakers[i], qint64(i));
                    } else {
                        speakerIndex.insert(speakers.back(), index);
                    }
                }
            }
            segment.speakerIndex = index;
            segment.speakerLabel = speakers[size_t(index)];
            segment.text = restoredText(rest.sliced(colon + 2));
        } else {
            segment.speakerLabel = u"Speaker 1"_s;
            segment.speakerIndex = 0;
            segment.text = restoredText(rest);
        }
        segments.push_back(std::move(segment));
        return true;
    });
    return segments;
}

QStringView transcriptSection(QStringView text)
{
    return transcriptIn(text, findLayout(text));
}

bool isMeetingContentLine(QStringView raw, bool &insideMetadata)
{
    const QStringView line = trimBlanks(raw);
    if (line.contains(u"MURMO_META"_s)) {
        insideMetadata = !insideMetadata;
        return false;
    }
    if (insideMetadata)
        return false;
    static const std::array<QString, 10> dropped = {
        u"# "_s, u"## Transcript"_s, u"**Date:**"_s, u"**Duration:**"_s, u"**Attendees:**"_s,
        u"**Template:**"_s, u"Meeting Transcript"_s, u"Duration:"_s, u"Subject:"_s, u"Meeting Notes \u2014"_s,
    };
    for (const QString &prefix : dropped) {
        if (line.startsWith(prefix))
            return false;
    }
    if (line == u"-->"_s)
        return false;
    return !line.isEmpty();
}

} // namespace MeetingLibrary
