#pragma once

#include "MeetingFile.h"
#include "MeetingNotesModelClient.h"
#include "MeetingTypes.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

// The meeting e-mails, sent through the backend service (POST "/meeting/email"), which does
// the mailing to the signed-in account's address and any further recipients:
//
// - the summary e-mail: a meeting without notes, with a language-model summary of it;
// - the transcription e-mail: a transcription-mode recording, grouped by speaker;
// - the notes e-mail: the meeting's notes and the user's own notes.
//
// A send counts only when the backend answered with a 2xx status. The account e-mail
// ("google_user_email") and the backend token ("backend_token") are read from the keyring at
// every send. Each sender logs one line with the outcome and returns it; none shows anything.
//
// Dates: every e-mail carries the meeting's start ("Mar 3, 2025, 2:05 PM"), never the moment
// of sending, so a meeting mailed later still says when it took place.
//
// Threads: the senders block on the network (the summary e-mail on the language model too):
// call them in a task, with a snapshot of the meeting taken on the main thread.
class MeetingEmail final
{
public:
    // Filled by app/ (EngineServices::meetingEmail) with the keyring, the backend client and
    // the rewrite service's providers; an empty member means the service is absent.
    struct Params {
        std::function<std::optional<QString>()> accountEmail;  // none: no account, nothing sent
        std::function<std::optional<QString>()> backendToken;  // none: no token, nothing sent
        // POST `path` of the backend with the body and bearer token; the reply as
        // BackendClient::request() gives it. None: nothing sent.
        std::function<std::optional<nlohmann::json>(const QString &path, const nlohmann::json &body,
                                                    const QString &token)>
            post;
        std::optional<MeetingNotesModelClient> model;  // unset: no summary in the e-mail
    };

    explicit MeetingEmail(Params params);

    // The transcription e-mail's view of a meeting.
    struct Transcription {
        std::vector<TranscriptSegment> segments;
        QMap<qint64, QString> speakerNames;  // custom name by speaker id
        QString subject;
        double durationSecs = 0;
        QString meetingDate;  // date text of the start
    };
    // A running meeting counts up to `now`; a finished one has its elapsed time.
    static Transcription transcriptionOf(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());

    // A meeting text (the finished meeting's transcript or a saved meeting's whole file) and its
    // subject (may be empty), with the start's date text and the duration text; `recipients`
    // are sent along as "additional_recipients" (as by the other two senders).
    bool sendMeetingEmail(const QString &content, const QString &subject, const QString &meetingDate,
                          const QString &duration, const QStringList &recipients = {}) const;
    bool sendTranscriptionEmail(const Transcription &meeting, const QStringList &recipients) const;
    bool sendEnhancedNotesEmail(const EnhancedMeetingNotes &notes, const QString &subject, const QString &meetingDate,
                                const QString &duration, const QString &userNotes,
                                const QStringList &recipients) const;

    // The start of a meeting as the e-mails write it.
    static QString dateText(const QDateTime &start) { return MeetingFile::displayDateTime(start); }
    // "%d:%02d" of whole minutes and seconds.
    static QString durationText(double seconds) { return MeetingFile::elapsedString(seconds); }
    // `recipients` in order without empty entries and without the account's own address (in
    // any letter case).
    static QStringList recipientList(const QStringList &recipients, const QString &accountEmail);
    // "**name** (m:ss)" before each run of one speaker's segments, the texts of a run on one
    // line.
    static QString groupedTranscript(std::vector<TranscriptSegment> segments, const QMap<qint64, QString> &speakerNames);
    // "3 segments · 2 speakers · 1:05".
    static QString transcriptionSummary(const std::vector<TranscriptSegment> &segments, double durationSecs);
    // The "notes" object of the notes e-mail.
    static nlohmann::json notesObject(const EnhancedMeetingNotes &notes);
    // A reply of a 2xx status.
    static bool accepted(const std::optional<nlohmann::json> &reply);

private:
    std::optional<QString> account() const;
    // Sends with the stored token; false without one.
    bool send(const nlohmann::json &body) const;

    Params params_;
};
