// orvella-meetings-live-demo: the meetings tab's live transcript and wrap-up review in one of
// their states, over a preview engine with a made-up meeting (nothing is recorded or sent).
//   orvella-meetings-live-demo [--state NAME] [--screenshot FILE] [--settle-ms N]
// States: live (a meeting), transcription (live), listening (no segment yet), writing (the
// review while the notes are written), notes (with the e-mail countdown), emailed, recipients
// (the recipients editor open), gap (two chunks the speech service failed on, their audio
// kept), gap-tried (the same after "Transcribe again" failed), notes-again (the gap's lines
// transcribed again after the notes were made), unsaved (Done pressed while the review's file
// still cannot be written), pasted (the live view after 8 MB were pasted into the notes, more
// than a meeting keeps), long (the review with
// outsiders' texts at their worst: notes of a 4 MB line, right-to-left, CJK and emoji, own
// notes of 2 MB, a long name and line), live-long (the live view with the same).
#include "DemoMain.h"
#include "MeetingLiveViewModel.h"
#include "MeetingReviewViewModel.h"
#include "OutsideTexts.h"
#include "ScriptedSessionEngine.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

TranscriptSegment line(qint64 index, double at, qint64 speaker, const QString &text)
{
    static const QString labels[] = {u"You"_s, u"Speaker 1"_s, u"Speaker 2"_s};
    static const QString initials[] = {u"Y"_s, u"A"_s, u"B"_s};
    return TranscriptSegment{QUuid::createUuid(), index, at, text,
                             Speaker{speaker, labels[speaker], initials[speaker], speakerColorForId(speaker)}};
}

void fillMeeting(ScriptedSessionEngine &engine)
{
    engine.list = {
        line(0, 2, 0, u"Morning everyone, let's start with the launch checklist."_s),
        line(1, 14, 1, u"The billing page is done; QA signed it off yesterday."_s),
        line(2, 27, 2, u"I still need the final copy for the onboarding e-mails."_s),
        line(3, 41, 0, u"Let's make that the first action item. Priya, can you own it?"_s),
        line(4, 55, 2, u"Yes, I'll have it by Thursday."_s),
    };
    engine.names = {{2, u"Priya"_s}};
    engine.marks = {3};
}

EnhancedMeetingNotes sampleNotes()
{
    EnhancedMeetingNotes notes;
    notes.title = u"Launch checklist review"_s;
    notes.summary = u"The team went through the launch checklist. Billing is ready; the onboarding e-mails still need their final copy."_s;
    notes.keyDecisions = {u"Launch stays on the 14th."_s};
    notes.actionItems = {u"Priya: final onboarding copy by Thursday"_s, u"Sam: book the launch review"_s};
    return notes;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-meetings-live-demo"_s);
    const DemoMain demo(app, {.description = u"The meetings tab's live transcript and review."_s,
                              .defaultSettleMs = 1500,
                              .options = {{u"state"_s,
                                           u"live, transcription, listening, writing, notes, emailed, recipients, gap, gap-tried, "
                                           u"notes-again, unsaved, pasted, long, live-long, not-recording or lost."_s,
                                           u"name"_s, u"live"_s}}});
    const QString state = demo.value(u"state"_s);
    const QStringList states{u"live"_s, u"transcription"_s, u"listening"_s, u"writing"_s,
                             u"notes"_s, u"emailed"_s, u"recipients"_s, u"gap"_s, u"gap-tried"_s,
                             u"notes-again"_s, u"unsaved"_s, u"pasted"_s, u"long"_s, u"live-long"_s,
                             u"not-recording"_s, u"lost"_s};
    if (!states.contains(state)) {
        std::fprintf(stderr, "orvella-meetings-live-demo: unknown state \"%s\"\n", qPrintable(state));
        return 2;
    }

    ScriptedSessionEngine engine;
    engine.subjectText = u"Weekly Sync"_s;
    engine.elapsed = 1325;
    engine.recipients = {u"sam@northwind.io"_s};
    if (state != u"listening" && state != u"not-recording")
        fillMeeting(engine);
    // The sound server gone: before any line, or in the middle of the meeting.
    engine.hearing = state != u"not-recording" && state != u"lost";
    if (state.startsWith(u"gap"_s) || state == u"notes-again") {
        // The speech service failed on the meeting's first two chunks.
        const QString kept = u"[Audio not transcribed, kept in meeting_2026-03-03_14-05-00-chunk%1.wav]"_s;
        engine.list[0] = line(0, 0, 0, kept.arg(0));
        engine.list.insert(engine.list.begin() + 1, line(5, 8, 1, kept.arg(1)));
    }
    if (state == u"transcription") {
        engine.mode = MeetingMode::transcription;
        for (TranscriptSegment &segment : engine.list)
            segment.speaker = line(0, 0, 0, {}).speaker;
        engine.names.clear();
    }
    const bool live = state == u"live" || state == u"transcription" || state == u"listening" || state == u"live-long"
                      || state == u"pasted" || state == u"not-recording" || state == u"lost";
    const bool hostile = state == u"long" || state == u"live-long";
    if (!live) {
        engine.notesText = u"Ask about the press embargo."_s;
        engine.wrapping = state == u"writing";
        if (state != u"writing")
            engine.notes = sampleNotes();
        engine.countdown = state == u"notes" ? 42 : 0;
        engine.completed = state == u"emailed";
    }
    if (hostile) {
        engine.subjectText = OutsideTexts::longLine(100'000, u"A subject <b>that</b> runs on: "_s);
        engine.names = {{2, OutsideTexts::longLine(100'000, u"Priya "_s)}};
        engine.list[1].text = OutsideTexts::longLine(1'000'000);
        engine.list[2].text = OutsideTexts::mixedScripts(300);
        engine.notesText = OutsideTexts::longLine(2'000'000, u"My own notes &lt;b&gt; "_s);
        EnhancedMeetingNotes notes = sampleNotes();
        notes.title = engine.subjectText;
        notes.summary = OutsideTexts::longLine(4'000'000);
        notes.keyDecisions = {OutsideTexts::mixedScripts(400), OutsideTexts::manyLines(300)};
        engine.notes = notes;
        engine.recipients = {OutsideTexts::longLine(10'000, u"sam@"_s)};
    }

    QQuickView *view = UiEngine::shared().createView();
    view->setColor(QColor(0xF7, 0xF6, 0xF3));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(760, state == u"recipients" ? 960 : state == u"long" ? 1900 : 640);
    std::unique_ptr<QObject> model;
    QUrl url;
    if (live) {
        auto liveModel = std::make_unique<MeetingLiveViewModel>(MeetingLiveViewModel::Services{.engine = &engine});
        if (state == u"pasted")
            liveModel->insertIntoNotes(QString(), 0, 0, OutsideTexts::longLine(8'000'000, u"Pasted minutes: "_s));
        model = std::move(liveModel);
        url = UiEngine::qmlUrl(u"meetings/live/MeetingLiveView.qml"_s);
    } else {
        auto review = std::make_unique<MeetingReviewViewModel>(MeetingReviewViewModel::Services{
            .engine = &engine,
            .accountEmail = [] { return u"alex@northwind.io"_s; },
        });
        if (state == u"recipients")
            review->toggleRecipients();
        if (state == u"gap-tried")
            review->transcribeAgain();
        if (state == u"notes-again") {
            // "Transcribe again" gave the kept lines their text after the notes were made.
            engine.list[0].text = u"Good morning, everyone. Before the checklist: the press embargo moved."_s;
            engine.list[1].text = u"Then the announcement goes out on the 15th."_s;
            emit engine.segmentsChanged();
        }
        if (state == u"unsaved") {
            engine.unsaved = true;
            emit engine.stateChanged();
            review->done();
        }
        model = std::move(review);
        url = UiEngine::qmlUrl(u"meetings/review/MeetingReviewView.qml"_s);
    }
    if (!UiEngine::shared().loadView(view, url, model.get()))
        return 1;
    view->show();
    if (demo.screenshot())
        demo.grabAfterSettle(view);
    const int result = app.exec();
    delete view;
    return result;
}
