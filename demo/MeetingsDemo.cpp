// orvella-meetings-demo: the meetings tab in one scenario, over a scripted engine, for looking
// at it.
//   orvella-meetings-demo [--scenario NAME] [--screenshot FILE] [--settle-ms N]
// Scenarios: idle (no saved meetings, calendar off), idle-call (Zoom in a call, saved
// meetings), options (the options panel open), upnext (a calendar meeting in ten minutes),
// now (one under way), hint (the calendar hint with saved meetings), nocalendar (detection on,
// no calendar found, no saved meetings), pill (the recording pill),
// history (all meetings), history-empty, history-search (a query with snippets),
// history-nomatch, detail (with notes), detail-nonotes, detail-generating, detail-email,
// detail-delete, detail-notes-again (its kept audio transcribed after the notes were made),
// detail-long (outsiders' texts at their worst, in a file shown by its head: a summary of one 4 MB line that
// begins with markup, items in right-to-left, CJK and emoji, 300 short lines, 2 MB of own notes,
// a speaker's name and a transcript line of megabytes).
#include "DemoMain.h"
#include "ScriptedMeetingEngine.h"
#include "MeetingHistoryViewModel.h"
#include "MeetingTabViewModel.h"
#include "OutsideTexts.h"
#include "PastMeetingDetailViewModel.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

PastMeeting savedMeeting(const QString &id, const QString &subject, const QString &date, const QString &duration,
                         std::optional<MeetingMode> mode, bool notes)
{
    PastMeeting meeting;
    meeting.id = id;
    meeting.subject = subject;
    meeting.displayDate = date;
    meeting.duration = duration;
    meeting.speakerCount = 3;
    meeting.mode = mode;
    if (notes)
        meeting.enhancedNotes = EnhancedMeetingNotes{.title = subject};
    meeting.content = u"# "_s + subject + u"\n\n## Transcript\n\n**[0:12] Speaker 2:** We still need a backend engineer "
                      "who knows the billing system, ideally before the migration starts next quarter.\n"_s;
    return meeting;
}

std::vector<PastMeeting> savedMeetings()
{
    return {
        savedMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Weekly product sync"_s, u"March 2, 2026 at 3:00 PM"_s,
                     u"42:10"_s, MeetingMode::meeting, true),
        savedMeeting(u"meeting_2026-03-01_10-30-00.md"_s, u""_s, u"March 1, 2026 at 10:30 AM"_s, u"8:02"_s,
                     MeetingMode::transcription, false),
        savedMeeting(u"meeting_2026-02-27_09-00-00.md"_s, u"Hiring loop: backend engineer"_s,
                     u"February 27, 2026 at 9:00 AM"_s, u"55:31"_s, MeetingMode::meeting, false),
        savedMeeting(u"meeting_2026-02-20_16-00-00.md"_s, u"Customer call"_s, u"February 20, 2026 at 4:00 PM"_s,
                     u"31:00"_s, MeetingMode::meeting, true),
    };
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-meetings-demo"_s);
    const DemoMain demo(app, {.description = u"The Orvella meetings tab in one scenario."_s,
                              .defaultSettleMs = 1500,
                              .options = {{u"scenario"_s, u"idle, idle-call, options, upnext, now, hint, nocalendar, pill, history, history-empty, history-search history-nomatch, detail, detail-nonotes, detail-generating, detail-email, detail-delete, detail-gap, detail-notes-again or detail-long."_s,
                                           u"name"_s, u"idle"_s}}});
    const QString scenario = demo.value(u"scenario"_s);
    const QStringList known{u"idle"_s,    u"idle-call"_s,     u"options"_s,        u"upnext"_s,
                            u"now"_s,     u"hint"_s,          u"nocalendar"_s,     u"pill"_s,  u"history"_s,
                            u"history-empty"_s, u"history-search"_s, u"history-nomatch"_s,
                            u"detail"_s, u"detail-nonotes"_s, u"detail-generating"_s, u"detail-email"_s,
                            u"detail-delete"_s, u"detail-gap"_s, u"detail-notes-again"_s, u"detail-long"_s};
    if (!known.contains(scenario)) {
        std::fprintf(stderr, "orvella-meetings-demo: unknown scenario \"%s\"\n", qPrintable(scenario));
        return 2;
    }

    ScriptedMeetingEngine engine;
    const QDateTime now = QDateTime::currentDateTime();
    MeetingTabServices services;
    services.engine = &engine;
    services.startMeeting = [&engine] {
        engine.active = true;
        emit engine.activeChanged();
        return true;
    };
    services.stopMeeting = [&engine] {
        engine.active = false;
        emit engine.activeChanged();
    };
    services.accountEmail = [] { return std::optional<QString>(); };

    if (scenario != u"idle" && scenario != u"history-empty" && scenario != u"nocalendar")
        engine.meetings = savedMeetings();
    if (scenario == u"idle-call" || scenario == u"options")
        engine.call = CallApp::zoom;
    if (scenario == u"nocalendar") {
        engine.calendar = true;
        engine.noCalendar = true;
    }
    if (scenario == u"upnext" || scenario == u"now") {
        engine.calendar = true;
        const QDateTime start = scenario == u"now" ? now.addSecs(-5 * 60) : now.addSecs(10 * 60);
        engine.upcomingList = {{u"demo|1"_s, u"Design review with the platform team"_s, start, start.addSecs(3600)}};
    }

    if (scenario.startsWith(u"detail"_s)) {
        engine.meetings = savedMeetings();
        PastMeeting &shown = engine.meetings[scenario == u"detail" || scenario == u"detail-email" || scenario == u"detail-notes-again" ? 0 : 2];
        shown.speakerNames = {{u"Speaker 1"_s, u"Ana"_s}};
        shown.bookmarkedTimestamps = {u"0:42"_s};
        shown.meetingTemplate = MeetingTemplate::interview;
        shown.userNotes = u"Ask about the on-call rota."_s;
        const bool gap = scenario == u"detail-gap" || scenario == u"detail-notes-again";
        const std::pair<const char *, const char *> lines[] = {
            {"Speaker 1", gap ? "[Audio not transcribed, kept in meeting_2026-02-20_16-00-00-chunk0.wav]"
                              : "Thanks for joining. Could you walk us through the billing migration you led?"},
            {"Speaker 2", "Sure. We moved from nightly batches to an event stream over about four months."},
            {"Speaker 1", "What was the hardest part?"},
            {"Speaker 3", "[Transcription failed]"},
            {"Speaker 2", "Keeping the old and new ledgers in step while both were live."},
        };
        int second = 5;
        QHash<QString, qint64> order;
        for (const auto &[label, text] : lines) {
            PastMeetingSegment segment;
            segment.speakerLabel = QString::fromUtf8(label);
            segment.speakerIndex = order.contains(segment.speakerLabel) ? order[segment.speakerLabel]
                                                                          : (order[segment.speakerLabel] = order.size());
            segment.timestamp = QString::asprintf("%d:%02d", second / 60, second % 60);
            segment.text = QString::fromUtf8(text);
            shown.segments.push_back(segment);
            second += 37;
        }
        if (shown.enhancedNotes) {
            shown.enhancedNotes->summary = u"The team reviewed the quarter's roadmap and agreed to ship the new "
                                           "onboarding before the pricing change."_s;
            shown.enhancedNotes->keyDecisions = {u"Onboarding ships first"_s};
            shown.enhancedNotes->actionItems = {u"Ana drafts the release notes"_s, u"Ben books the review"_s};
            shown.enhancedNotes->discussionPoints = {u"Support load after the launch"_s};
        }
        if (scenario == u"detail-long") {
            shown.subject = OutsideTexts::longLine(100'000, u"A title <b>that</b> runs on: "_s);
            shown.enhancedNotes = EnhancedMeetingNotes{.title = shown.subject,
                                                       .summary = OutsideTexts::longLine(4'000'000),
                                                       .keyDecisions = {OutsideTexts::mixedScripts(400),
                                                                        OutsideTexts::manyLines(300)},
                                                       .actionItems = {u"Ana drafts the release notes"_s}};
            shown.userNotes = OutsideTexts::longLine(2'000'000, u"My own notes &lt;b&gt; "_s);
            shown.speakerNames = {{u"Speaker 1"_s, OutsideTexts::longLine(100'000, u"Ana "_s)}};
            shown.segments[1].text = OutsideTexts::longLine(1'000'000, u"\u05E9\u05DC\u05D5\u05DD "_s);
            shown.headOnly = true;   // a file over the cap, shown by its head
        }
        services.accountEmail = [] { return std::optional<QString>(u"me@example.com"_s); };
    }
    MeetingTabViewModel tab(services);
    if (scenario.startsWith(u"detail"_s)) {
        tab.openMeeting(engine.meetings[scenario == u"detail" || scenario == u"detail-email" || scenario == u"detail-notes-again" ? 0 : 2].id);
        auto *detail = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
        detail->appear();
        if (scenario == u"detail-generating")
            detail->generateNotes();
        if (scenario == u"detail-email") {
            detail->emailButtonTapped();
            detail->setNewRecipient(u"ben@example.com"_s);
            detail->addRecipient();
            detail->setNewRecipient(u"cara@exam"_s);
        }
        if (scenario == u"detail-delete")
            detail->requestDelete();
        if (scenario == u"detail-notes-again") {
            // Once the file is read (its kept line counted), "Transcribe again", once.
            auto pressed = std::make_shared<bool>(false);
            QObject::connect(detail, &PastMeetingDetailViewModel::keptAudioChanged, detail, [detail, pressed] {
                if (!*pressed && !detail->loading() && detail->keptAudioCount() > 0) {
                    *pressed = true;
                    detail->transcribeAgain();
                }
            });
        }
    }
    if (scenario == u"options")
        tab.setShowOptions(true);
    if (scenario.startsWith(u"history"_s)) {
        tab.setShowMeetingHistory(true);
        auto *history = qobject_cast<MeetingHistoryViewModel *>(tab.screenPage());
        if (scenario == u"history-search")
            history->setSearchQuery(u"backend"_s);
        if (scenario == u"history-nomatch")
            history->setSearchQuery(u"zebra"_s);
    }

    QQuickWindow *window = nullptr;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QObject> pillWindow;
    if (scenario == u"pill") {
        engine.active = true;
        engine.wanted = CallApp::zoom;
        emit engine.activeChanged();
        QQmlComponent component(UiEngine::shared().engine());
        component.setData("import QtQuick\nimport Orvella.Ui\n"
                          "Window { id: root; required property var tab; width: 560; height: 120; color: \"#ECEAE6\"\n"
                          "  MeetingsBackdrop { anchors.fill: parent }\n"
                          "  MeetingRecordingPill { tab: root.tab; anchors.centerIn: parent } }",
                          QUrl::fromLocalFile(u"/meetings-demo-pill.qml"_s));
        pillWindow.reset(component.createWithInitialProperties({{u"tab"_s, QVariant::fromValue<QObject *>(&tab)}}));
        window = qobject_cast<QQuickWindow *>(pillWindow.get());
        if (!window) {
            std::fprintf(stderr, "orvella-meetings-demo: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        // A voice that comes and goes, and the clock running.
        auto *levels = new QTimer(&app);
        int tick = 0;
        QObject::connect(levels, &QTimer::timeout, &app, [&engine, &tick] {
            ++tick;
            engine.micLevel = float(0.02 + 0.12 * std::abs(std::sin(tick * 0.21)) * (tick % 40 < 30 ? 1 : 0.1));
            engine.elapsed = QString::asprintf("%d:%02d", (754 + tick / 30) / 60, (754 + tick / 30) % 60);
            emit engine.levelsChanged();
        });
        levels->start(33);
    } else {
        view.reset(UiEngine::shared().createView());
        view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                    {u"page"_s, QVariant::fromValue<QObject *>(&tab)}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        if (view->status() != QQuickView::Ready)
            return 1;
        // The long texts' detail tall enough to see the notes, the own notes and the transcript.
        view->resize(720, scenario == u"detail-long" ? 1900 : 600);
        view->setTitle(u"Meetings"_s);
        window = view.get();
    }
    window->show();
    if (demo.screenshot())
        demo.grabAfterSettle(window);
    return app.exec();
}
