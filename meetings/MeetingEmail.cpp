/*
 * Builds the JSON body of each meeting e-mail and posts it to the backend. The three senders take
 * the same path: look up the account and stop without one, shape the meeting into a body, leave
 * the account's address out of the extra recipients, then hand the body to one shared send step
 * that fetches the token and judges the reply. The only state is the set of callbacks and the
 * optional model given at construction, and the senders are const, so no call depends on an
 * earlier one. The shaping steps are static and work from their arguments alone.
 */
#include "MeetingEmail.h"

#include "AppLog.h"
#include "TranscriptSummary.h"

using json = nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// toStdString() gives UTF-8, the encoding nlohmann::json expects of its strings.
std::string str(const QString &text)
{
    return text.toStdString();
}

// Starting from json::array() makes an empty list "[]"; a default json value would be null.
json strings(const QStringList &list)
{
    json array = json::array();
    for (const QString &item : list)
        array.push_back(str(item));
    return array;
}

} // namespace

MeetingEmail::MeetingEmail(Params params) : params_(std::move(params)) {}

// Duration and date choose their start separately. With a meetingStartTime of 14:05:00 and `now`
// at 14:06:05 the duration is 65; a start later than `now`, as after a clock change, gives 0
// instead of a negative length.
MeetingEmail::Transcription MeetingEmail::transcriptionOf(const MeetingRecord &record, const QDateTime &now)
{
    Transcription meeting;
    meeting.segments = record.segments;
    meeting.speakerNames = record.speakerNames;
    meeting.subject = record.subject;
    meeting.durationSecs = record.meetingStartTime ? std::max<qint64>(0, record.meetingStartTime->secsTo(now))
                                                   : record.elapsedTime;
    // The recording's start comes first, the order in which MeetingFileWriter picks the start for
    // the file name. With neither start set, the date falls back to `now`.
    const std::optional<QDateTime> start = record.recordingStart ? record.recordingStart : record.meetingStartTime;
    meeting.meetingDate = dateText(start ? *start : now);
    return meeting;
}

// An empty address counts as no account, so the senders need to test only the optional. The
// callback is checked first because calling an empty std::function throws.
std::optional<QString> MeetingEmail::account() const
{
    std::optional<QString> email = params_.accountEmail ? params_.accountEmail() : std::nullopt;
    if (email && email->isEmpty())
        return std::nullopt;
    return email;
}

// A missing token, an empty one or an absent `post` ends here with false, before any request.
// Callers can't tell that from a refused reply.
bool MeetingEmail::send(const json &body) const
{
    const std::optional<QString> token = params_.backendToken ? params_.backendToken() : std::nullopt;
    if (!token || token->isEmpty() || !params_.post)
        return false;
    return accepted(params_.post(u"/meeting/email"_s, body, *token));
}

bool MeetingEmail::accepted(const std::optional<json> &reply)
{
    if (!reply || !reply->is_object())
        return false;
    // BackendClient marks every reply but a 200 with its status.
    const auto status = reply->find("_status");
    // No status, or one that isn't an integer, therefore means success. A "_status" of 204 passes
    // below and 404 fails.
    if (status == reply->end() || !status->is_number_integer())
        return true;
    const auto code = status->get<long long>();
    return code >= 200 && code < 300;
}

// Only the account's address and empty entries are dropped; an address listed twice stays twice.
QStringList MeetingEmail::recipientList(const QStringList &recipients, const QString &accountEmail)
{
    QStringList list;
    for (const QString &recipient : recipients)
        // Letter case does not make another mailbox: "Me@Example.com" is the account's own.
        if (!recipient.isEmpty() && recipient.compare(accountEmail, Qt::CaseInsensitive) != 0)
            list << recipient;
    return list;
}

// Takes the segments by value because it sorts them. Speaker 1 saying "Hi" at 5 s and "there" at 8
// s, then speaker 2 "Yes" at 65 s, gives the heading "**A** (0:05)", the line "Hi there", the
// heading "**B** (1:05)" and the line "Yes".
QString MeetingEmail::groupedTranscript(std::vector<TranscriptSegment> segments,
                                        const QMap<qint64, QString> &speakerNames)
{
    sortSegmentsByTime(segments);
    QString text;
    std::optional<qint64> previous;
    for (const TranscriptSegment &segment : segments) {
        // `previous` starts empty and an empty optional differs from every id, so the first
        // segment always gets a heading.
        if (previous != segment.speaker.id) {
            if (!text.isEmpty())
                text += u'\n';
            // Runs are split by speaker id, not by name, so two speakers given the same custom
            // name still get separate headings.
            const auto custom = speakerNames.constFind(segment.speaker.id);
            const QString name = custom != speakerNames.cend() ? *custom : segment.speaker.label;
            text += u"**"_s + name + u"** ("_s + durationText(segment.timestamp) + u")\n"_s;
            previous = segment.speaker.id;
        }
        text += segment.text + u' ';
    }
    // Removes the space that follows the last segment.
    return text.trimmed();
}

QString MeetingEmail::transcriptionSummary(const std::vector<TranscriptSegment> &segments, double durationSecs)
{
    const size_t speakers = uniqueSpeakers(segments).size();
    // The last arg() call fills %3 and %4 together. Three segments, one speaker and 65 seconds
    // give "3 segments · 1 speaker · 1:05".
    return u"%1 segments · %2 speaker%3 · %4"_s.arg(segments.size())
        .arg(speakers)
        .arg(speakers == 1 ? QString() : u"s"_s, durationText(durationSecs));
}

json MeetingEmail::notesObject(const EnhancedMeetingNotes &notes)
{
    // An explicit object keeps "additional_sections" as "{}" when there are none, not null.
    json sections = json::object();
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections)
        sections[str(section.heading)] = strings(section.items);  // a later heading wins
    return {
        {"title", str(notes.title)},
        {"summary", str(notes.summary)},
        {"key_decisions", strings(notes.keyDecisions)},
        {"action_items", strings(notes.actionItems)},
        {"discussion_points", strings(notes.discussionPoints)},
        {"follow_ups", strings(notes.followUps)},
        {"additional_sections", sections},
    };
}

bool MeetingEmail::sendMeetingEmail(const QString &content, const QString &subject, const QString &meetingDate,
                                    const QString &duration, const QStringList &recipients) const
{
    // Checked before the summary, so a missing account costs no model call.
    const std::optional<QString> email = account();
    if (!email) {
        appLog(u"[Murmo] ERROR: Meeting email: no user email"_s);
        return false;
    }
    const QString transcript = TranscriptSummaries::transcriptBody(content);
    // The summary is optional: without a model or a result, the e-mail still goes out and its
    // notes hold just the title.
    const std::optional<TranscriptSummary> summary =
        params_.model ? TranscriptSummaries::summarize(transcript, *params_.model) : std::nullopt;
    const QString title = subject.isEmpty() ? u"Meeting Transcript"_s : subject;

    // The outer braces make this an object with one key; a single pair would become a two-element
    // array.
    json notes = {{"title", str(title)}};
    if (summary) {
        notes["summary"] = str(summary->summary);
        notes["takeaways"] = strings(summary->takeaways);
        notes["action_items"] = strings(summary->actionItems);
    }
    json body = {
        {"email", str(*email)},
        {"subject", str(u"Meeting Notes: "_s + title)},
        {"notes", notes},
        {"meeting_date", str(meetingDate)},
        {"duration", str(duration)},
        {"transcript", str(transcript)},
    };
    // The extra addresses the user sees in the panel go with this e-mail too, so a "Sent"
    // never hides a dropped recipient.
    const QStringList others = recipientList(recipients, *email);
    if (!others.isEmpty())
        body["additional_recipients"] = strings(others);
    const bool sent = send(body);
    appLog((sent ? u"[Murmo] Meeting email sent to "_s : u"[Murmo] Meeting email failed to "_s) + *email);
    return sent;
}

// No model is involved: the "summary" is the line of counts, and the transcript is regrouped by
// speaker from the segments.
bool MeetingEmail::sendTranscriptionEmail(const Transcription &meeting, const QStringList &recipients) const
{
    const std::optional<QString> email = account();
    if (!email) {
        appLog(u"[Murmo] ERROR: Transcription email: no user email"_s);
        return false;
    }
    const QString title = meeting.subject.isEmpty() ? u"Transcription"_s : meeting.subject;
    json body = {
        {"email", str(*email)},
        {"subject", str(u"Transcription: "_s + title)},
        {"notes",
         {{"title", str(title)}, {"summary", str(transcriptionSummary(meeting.segments, meeting.durationSecs))}}},
        {"meeting_date", str(meeting.meetingDate)},
        {"duration", str(durationText(meeting.durationSecs))},
        {"transcript", str(groupedTranscript(meeting.segments, meeting.speakerNames))},
    };
    const QStringList others = recipientList(recipients, *email);
    if (!others.isEmpty())
        body["additional_recipients"] = strings(others);
    const bool sent = send(body);
    appLog((sent ? u"[Murmo] Transcription email sent to "_s : u"[Murmo] Transcription email failed to "_s) + *email);
    return sent;
}

// The body carries no transcript. An empty `subject` falls back to the notes' title in the subject
// line, while the notes object keeps its own title either way.
bool MeetingEmail::sendEnhancedNotesEmail(const EnhancedMeetingNotes &notes, const QString &subject,
                                          const QString &meetingDate, const QString &duration,
                                          const QString &userNotes, const QStringList &recipients) const
{
    const std::optional<QString> email = account();
    if (!email) {
        appLog(u"[Murmo] ERROR: Meeting email: no user email"_s);
        return false;
    }
    const QStringList others = recipientList(recipients, *email);
    json body = {
        {"email", str(*email)},
        {"subject", str(u"Meeting Notes: "_s + (subject.isEmpty() ? notes.title : subject))},
        {"notes", notesObject(notes)},
        {"meeting_date", str(meetingDate)},
        {"duration", str(duration)},
    };
    // Optional keys are left out when empty, not sent as empty values.
    if (!userNotes.isEmpty())
        body["user_notes"] = str(userNotes);
    if (!others.isEmpty())
        body["additional_recipients"] = strings(others);
    const bool sent = send(body);
    appLog((sent ? u"[Murmo] Enhanced notes email sent to "_s : u"[Murmo] Enhanced notes email failed to "_s)
           + (QStringList{*email} + others).join(u", "_s));
    return sent;
}
