/*
 * Reads the details of a meeting back out of its text. parseMetaBlock finds the block with
 * findLayout and passes it to metadataIn, which starts from the default values and overwrites them
 * line by line. parseLegacyHeader does the same for the single header line of the older files.
 * Neither reports an error: a line with no known prefix leaves the result as it was.
 */
#include "MeetingMetadata.h"

#include "BlankTrim.h"
#include "MeetingFile.h"
#include "MeetingFileVersion.h"

using namespace Qt::StringLiterals;

namespace MeetingLibrary::files {

MeetingMetadata metadataIn(QStringView text, const std::optional<BlockRange> &block)
{
    MeetingMetadata meta;
    if (!block) {
        forEachLine(text, [&](QStringView line) {
            // The space belongs to the test, so a "## " heading is not taken for the title; "#
            // Budget" gives the subject "Budget".
            if (line.startsWith(u"# "_s)) {
                meta.subject = line.sliced(2).toString();
                return false;
            }
            return true;
        });
        return meta;
    }
    forEachLine(text.sliced(block->begin, block->end - block->begin), [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        // The prefixes end in a space, and the line has already been trimmed. A line with nothing
        // after its colon therefore matches no prefix, and the default stands.
        auto value = [&](QLatin1StringView prefix) -> std::optional<QStringView> {
            if (line.startsWith(prefix))
                return line.sliced(prefix.size());
            return std::nullopt;
        };
        if (auto v = value("subject: "_L1)) {
            meta.subject = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("duration: "_L1)) {
            meta.duration = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("segments: "_L1)) {
            meta.segments = parseInteger(*v);
        } else if (auto v = value("speakers: "_L1)) {
            meta.speakers = parseInteger(*v);
        } else if (auto v = value("template: "_L1)) {
            meta.meetingTemplate = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("mode: "_L1)) {
            meta.mode = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("speakerNames: "_L1)) {
            // Splitting comes before unescaping, so an escaped separator inside a name does not
            // cut it in two. "S1=Ann|S2=Bob" gives two names; an entry that does not have exactly
            // two parts is skipped.
            for (QStringView entry : splitUnescaped(*v, u'|')) {
                const QList<QStringView> parts = splitUnescaped(entry, u'=');
                if (parts.size() == 2) {
                    meta.speakerNames.insert(MeetingFile::unescapeValue(parts[0].toString()),
                                             MeetingFile::unescapeValue(parts[1].toString()));
                }
            }
        } else if (auto v = value("bookmarks: "_L1)) {
            // A second bookmarks line replaces the first, whereas names from several speakerNames
            // lines add up.
            meta.bookmarks.clear();
            for (QStringView stamp : v->split(u','))
                meta.bookmarks.insert(stamp.toString());
        } else if (auto v = value("userNotes: "_L1)) {
            meta.userNotes = MeetingFile::unescapeValue(v->toString());
        }
        return true;
    });
    return meta;
}

} // namespace MeetingLibrary::files

namespace MeetingLibrary {

using namespace files;

MeetingMetadata parseMetaBlock(QStringView text)
{
    return metadataIn(text, findLayout(text).block);
}

LegacyHeader parseLegacyHeader(QStringView text)
{
    LegacyHeader header;
    forEachLine(text, [&](QStringView line) {
        if (!line.startsWith(u"Duration:"_s))
            return true;
        bool first = true;
        for (QStringView rawPart : line.split(u'|')) {
            QString part = trimBlanks(rawPart).toString();
            if (first) {
                // "Duration: 12:30 | Segments: 4 | Speakers: 2" gives "12:30", 4 and 2. Only the
                // duration is tied to its place; the other parts may come in either order.
                header.duration = QString(part).remove(u"Duration: "_s);
                first = false;
            }
            if (part.startsWith(u"Segments:"_s))
                header.segments = parseInteger(part.remove(u"Segments: "_s));
            else if (part.startsWith(u"Speakers:"_s))
                header.speakers = parseInteger(part.remove(u"Speakers: "_s));
        }
        return false;
    });
    return header;
}

} // namespace MeetingLibrary
