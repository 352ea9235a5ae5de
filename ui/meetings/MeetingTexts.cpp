/*
 * Turns meeting data into the words, markup and numbers that the meeting screens show. The
 * functions keep no state between calls; most are a single choice of text. notesSections does the
 * most work: it passes each text of the notes through one shared budget and through notesMarkup,
 * and reports whether something was left out.
 */
#include "MeetingTexts.h"

#include "KeptChunkAudio.h"
#include "OutsideText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace MeetingTexts {

double displayLevel(double level)
{
    if (!(level > 0)) // 0, negative, NaN
        return 0;
    // Stretches -55 to -10 decibels over 0 to 1. A level of 0.01 is -40 dB and gives 15 / 45 =
    // 0.33; 0.1 is -20 dB and gives 35 / 45 = 0.78; from about 0.316 upwards the result is clamped
    // to 1.
    const double shown = (20.0 * std::log10(level) + 55.0) / 45.0;
    return std::clamp(shown, 0.0, 1.0);
}

double waveformLevel(double micLevel, double appLevel)
{
    return std::max(displayLevel(micLevel), displayLevel(appLevel));
}

QString tileSymbol(const PastMeeting &meeting)
{
    // The mode is tested first, so a plain transcript keeps the waveform even if it has enhanced
    // notes.
    if (meeting.mode == MeetingMode::transcription)
        return u"waveform"_s;
    return meeting.enhancedNotes ? u"sparkles"_s : u"person.2"_s;
}

QString metaLine(const PastMeeting &meeting, bool showCounts)
{
    QStringList parts{meeting.displayDate};
    if (!meeting.duration.isEmpty())
        parts << meeting.duration;
    // Counts of 0 and 1 are left out, so the plural always fits.
    if (showCounts && meeting.speakerCount >= 2)
        parts << QString::number(meeting.speakerCount) + u" speakers"_s;
    return parts.join(u" \u00B7 "_s);
}

QString bannerStatus(std::optional<CallApp> attached, std::optional<CallApp> wanted)
{
    if (attached)
        return u"Recording "_s + CallApps::shortName(*attached) + u" and your mic"_s;
    if (wanted)
        return u"Your mic now, "_s + CallApps::shortName(*wanted) + u" when it plays sound"_s;
    return {};
}

QString bannerReminder() { return u"Let others know you\u2019re recording"_s; }

// The time is converted to local time first: 14:05 UTC reads "9:05 AM" where the offset is minus
// five hours.
QString startTime(const QDateTime &time)
{
    // "h:mm AP" whatever the locale's own pattern: the card always shows a 12-hour clock.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime().time(), u"h:mm AP"_s);
}

QString notesMarkup(const QString &text)
{
    // Split at "**": the odd pieces lie between a pair. A last, unpaired "**" is kept as text.
    const QStringList pieces = text.split(u"**"_s);
    // "a **b** c" gives three pieces, all paired, and piece 1 turns bold. "a**b**c**d" gives four,
    // so paired is 3: piece 1 is bold and piece 3 gets its "**" back.
    const qsizetype paired = pieces.size() % 2 == 1 ? pieces.size() : pieces.size() - 1;
    QString markup;
    markup.reserve(text.size() + 16);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Escaping must come before the tags are added: the other way round the <br> would be
        // escaped too, and without it angle brackets in the notes would act as markup.
        QString piece = pieces[i].toHtmlEscaped();
        piece.replace(u'\n', u"<br>"_s);
        if (i % 2 == 1 && i < paired)
            markup += u"<b>"_s + piece + u"</b>"_s;
        else
            markup += (i % 2 == 1 ? u"**"_s : QString()) + piece;
    }
    return markup;
}

QVariantList notesSections(const EnhancedMeetingNotes &notes, bool *cut)
{
    QVariantList sections;
    bool left = false;
    // The share of the notes drawn in place: texts while their heads stay within the budget.
    qsizetype chars = 0;
    int rows = 0;
    auto take = [&](const QString &text) -> std::optional<QString> {
        // Tested before the text is counted, so the one that crosses the character limit is still
        // taken and the next is refused. Neither counter shrinks, so after one refusal all later
        // texts are refused too.
        if (chars >= notesInPlaceChars || rows >= notesInPlaceRows) {
            left = true;
            return std::nullopt;
        }
        const QString head = OutsideText::head(text);
        // Only the head counts against the budget, since only the head is turned into markup.
        chars += head.size();
        ++rows;
        return notesMarkup(head);
    };
    auto list = [&](const QString &title, const QString &icon, const QString &bullet, const QStringList &items) {
        QStringList shown;
        QStringList markups;
        for (const QString &item : items) {
            const std::optional<QString> markup = take(item);
            if (!markup)
                break;
            // shown keeps the full item and markups its drawn head; both grow together, so an
            // index means the same item in each.
            shown << item;
            markups << *markup;
        }
        // Drops the title when the list is empty or the budget ran out before its first item.
        if (shown.isEmpty())
            return;
        sections << QVariantMap{{u"title"_s, OutsideText::line(title)}, {u"icon"_s, icon},
                                {u"bullet"_s, bullet},     {u"text"_s, QString()},
                                {u"textMarkup"_s, QString()}, {u"items"_s, shown},
                                {u"itemMarkups"_s, markups}};
    };
    if (!notes.summary.isEmpty()) {
        if (const std::optional<QString> markup = take(notes.summary)) {
            sections << QVariantMap{{u"title"_s, u"Summary"_s},      {u"icon"_s, u"text.alignleft"_s},
                                    {u"bullet"_s, QString()},        {u"text"_s, notes.summary},
                                    {u"textMarkup"_s, *markup},      {u"items"_s, QStringList()},
                                    {u"itemMarkups"_s, QStringList()}};
        }
    }
    list(u"Decisions"_s, u"checkmark.seal"_s, u"checkmark"_s, notes.keyDecisions);
    list(u"Action items"_s, u"checklist"_s, u"circle"_s, notes.actionItems);
    list(u"Discussed"_s, u"bubble.left.and.bubble.right"_s, u"dot"_s, notes.discussionPoints);
    list(u"Follow-ups"_s, u"arrow.turn.down.right"_s, u"arrow.right"_s, notes.followUps);
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections) {
        // The answer for cut is settled by now and further lists would come out empty. The fixed
        // lists above need no such test, because take refuses their items.
        if (left)
            break;
        list(section.heading, u"list.bullet"_s, u"dot"_s, section.items);
    }
    // A caller that does not care may pass null; otherwise the flag is written in both cases and
    // needs no initial value.
    if (cut)
        *cut = left;
    return sections;
}

QString exportFailed(const QString &path)
{
    const QFileInfo file(path);
    // The two-argument arg fills both places in one pass, so a file name that itself contains "%2"
    // is not expanded.
    return u"Could not save \u201C%1\u201D in %2"_s.arg(file.fileName(), QDir::toNativeSeparators(file.path()));
}

QString deleteFailed()
{
    return u"Could not delete this meeting."_s;
}

QString meetingNotSaved()
{
    return u"Could not save this meeting\u2019s file."_s;
}

QString meetingNotKeptWhileRecording()
{
    return u"This meeting is not being saved as it records: ~/.murmo/meetings cannot be written. Free some "
           u"space or make it writable; it is saved at Stop if it can be."_s;
}

QString meetingKeptUntilSaved()
{
    return u"Could not save this meeting\u2019s file, so it stays here. Free some space or make ~/.murmo/meetings "
           u"writable, then press Done again; Export saves a copy elsewhere."_s;
}

QString notesNotWritten()
{
    return u"No notes came back. Try again later."_s;
}

QString notesNotSaved()
{
    return u"Could not save the notes in this meeting\u2019s file."_s;
}

QString settingsNotSaved()
{
    return u"Couldn't save settings"_s;
}

QString noCalendarFound()
{
    return u"No calendar found. Put .ics files in ~/.murmo/calendars or use your desktop's local calendar."_s;
}

// Counts texts, not files: a text adds one when a kept audio's file name is found in it.
int keptAudioCount(const QStringList &texts)
{
    return int(std::count_if(texts.begin(), texts.end(),
                             [](const QString &text) { return KeptChunkAudio::fileNameIn(text).has_value(); }));
}

QString keptAudioTitle(int count)
{
    // Only 1 takes the singular; 0 would read "0 parts", so callers should have something to
    // report.
    return count == 1 ? u"1 part was not transcribed"_s : u"%1 parts were not transcribed"_s.arg(count);
}

QString keptAudioNote(int count, bool triedAndFailed)
{
    // A failed retry is reported ahead of the count, and its wording fits one part or several.
    if (triedAndFailed)
        return u"The speech service did not answer. The audio is still kept."_s;
    return count == 1 ? u"Its audio is kept with the meeting."_s : u"Their audio is kept with the meeting."_s;
}

QString keptAudioAction(bool busy)
{
    return busy ? u"Transcribing\u2026"_s : u"Transcribe again"_s;
}

} // namespace MeetingTexts
