#include "TranscriptSummary.h"

#include "AppLog.h"
#include "BlankTrim.h"
#include "MeetingLibrary.h"

using namespace Qt::StringLiterals;

namespace TranscriptSummaries {

QString transcriptBody(const QString &text)
{
    QStringList kept;
    bool insideMetadata = false;
    for (const QString &line : text.split(u'\n'))
        if (MeetingLibrary::isMeetingContentLine(line, insideMetadata))
            kept << line;
    return kept.join(u'\n').trimmed();
}

TranscriptSummary parse(const QString &answer)
{
    enum class Current { none, summary, takeaways, actionItems };
    TranscriptSummary result;
    Current current = Current::none;
    for (const QStringView raw : QStringView(answer).split(u'\n')) {
        const QStringView line = trimBlanks(raw);
        if (line.startsWith(u"## Summary"_s)) {
            current = Current::summary;
        } else if (line.startsWith(u"## Key Takeaway"_s)) {
            current = Current::takeaways;
        } else if (line.startsWith(u"## Action Item"_s)) {
            current = Current::actionItems;
        } else if (line.isEmpty() || current == Current::none) {
            continue;
        } else if (current == Current::summary) {
            result.summary += (result.summary.isEmpty() ? QString() : u" "_s) + line.toString();
        } else if (line.startsWith(u"- "_s)) {
            (current == Current::takeaways ? result.takeaways : result.actionItems) << line.sliced(2).toString();
        }
    }
    return result;
}

std::optional<TranscriptSummary> summarize(const QString &transcript, const MeetingNotesModelClient &model)
{
    const std::optional<QString> answer = model.ask(MeetingPrompts::text("summaryInstruction"), transcript);
    if (!answer) {
        appLog(u"[Murmo] ERROR: Meeting summary failed: no API keys or both APIs failed"_s);
        return std::nullopt;
    }
    return parse(*answer);
}

} // namespace TranscriptSummaries
