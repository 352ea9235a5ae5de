// The meetings tab over a fake engine: which screen shows, how navigation moves between them,
// and the tab's QML loading each screen with its properties.
#include "FakeMeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "UiEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Screen = MeetingScreens::Screen;

namespace {

class MeetingTabTest : public ::testing::Test
{
protected:
    FakeMeetingEngine engine;
    std::unique_ptr<MeetingTabViewModel> tab;

    void SetUp() override
    {
        engine.meetings = {fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Weekly sync"_s),
                           fakePastMeeting(u"meeting_2026-03-01_10-00-00.md"_s, u"Design review"_s)};
        tab = std::make_unique<MeetingTabViewModel>(engine.services());
    }
};

TEST_F(MeetingTabTest, ScreenFollowsRecordingFirstThenNavigation)
{
    struct Case {
        const char *name;
        bool active;
        int segments;
        bool selected;
        bool history;
        Screen expected;
    };
    const Case cases[] = {
        {"nothing: idle", false, 0, false, false, Screen::Idle},
        {"history flag", false, 0, false, true, Screen::History},
        {"selected beats history", false, 0, true, true, Screen::Detail},
        {"review beats a selection", false, 3, true, true, Screen::Review},
        {"recording beats everything", true, 3, true, true, Screen::Live},
        {"recording without segments", true, 0, false, false, Screen::Live},
    };
    for (const Case &c : cases) {
        FakeMeetingEngine fresh;
        fresh.meetings = engine.meetings;
        MeetingTabViewModel model(fresh.services());
        if (c.history)
            model.setShowMeetingHistory(true);
        if (c.selected) {
            model.openMeeting(fresh.meetings.front().id);
            if (c.history)
                model.setShowMeetingHistory(true);
        }
        fresh.setSegments(c.segments);
        fresh.setActive(c.active);
        EXPECT_EQ(model.screen(), c.expected) << c.name;
        EXPECT_EQ(model.screenSource(), UiEngine::qmlUrl(MeetingScreens::piece(c.expected).qmlFile)) << c.name;
    }
}

TEST_F(MeetingTabTest, NavigationSequences)
{
    // Recent row → detail → back lands on the history, even though it was opened from idle.
    tab->openMeeting(engine.meetings[1].id);
    EXPECT_EQ(tab->screen(), Screen::Detail);
    ASSERT_TRUE(tab->selectedMeeting());
    EXPECT_EQ(tab->selectedMeeting()->subject, u"Design review"_s);
    tab->returnToHistory();
    EXPECT_EQ(tab->screen(), Screen::History);

    // History row → detail clears the flag; delete lands on idle with the file gone once.
    tab->openMeeting(engine.meetings[0].id);
    EXPECT_FALSE(tab->showMeetingHistory());
    tab->deleteSelectedMeeting();
    EXPECT_EQ(tab->screen(), Screen::Idle);
    EXPECT_EQ(engine.deleted, std::vector<QString>{u"meeting_2026-03-02_15-00-00.md"_s});
    tab->deleteSelectedMeeting(); // nothing selected any more
    EXPECT_EQ(engine.deleted.size(), 1u);

    // A recording started while a detail is open returns to it after the review's Done.
    tab->openMeeting(engine.meetings[0].id);
    engine.setActive(true);
    EXPECT_EQ(tab->screen(), Screen::Live);
    engine.setSegments(2);
    engine.setActive(false);
    EXPECT_EQ(tab->screen(), Screen::Review);
    engine.setSegments(0); // Done resets the controller
    EXPECT_EQ(tab->screen(), Screen::Detail);

    // A recording without segments skips the review.
    tab->returnToHistory();
    engine.setActive(true);
    engine.setActive(false);
    EXPECT_EQ(tab->screen(), Screen::History);

    // An id no longer listed opens nothing.
    tab->openMeeting(u"gone.md"_s);
    EXPECT_EQ(tab->screen(), Screen::History);
}

TEST_F(MeetingTabTest, ScreenSignalOnlyWhenTheScreenChanges)
{
    QSignalSpy screens(tab.get(), &MeetingTabViewModel::screenChanged);
    engine.setSegments(0);
    engine.setLevels(0.5f, 0, u"0:01"_s);
    EXPECT_EQ(screens.count(), 0);
    tab->setShowMeetingHistory(true);
    tab->setShowMeetingHistory(true);
    EXPECT_EQ(screens.count(), 1);
}

// The real QML, offscreen: the tab loads the chosen screen's file with the tab and its page.
TEST_F(MeetingTabTest, QmlLoadsTheChosenScreen)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"home"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->resize(720, 560);
    view->show();

    auto title = [&]() -> QString {
        auto *loader = view->rootObject()->findChild<QQuickItem *>(u"meetingScreen"_s);
        if (!loader)
            return u"<no loader>"_s;
        auto *screen = loader->property("item").value<QQuickItem *>();
        auto *item = screen ? screen->findChild<QQuickItem *>(u"screenTitle"_s) : nullptr;
        return item ? item->property("text").toString() : u"<no screen>"_s;
    };
    EXPECT_EQ(title(), u"Meetings"_s);
    tab->setShowMeetingHistory(true);
    EXPECT_EQ(title(), u"All meetings"_s);
    engine.setActive(true);
    EXPECT_EQ(title(), u"Recording"_s);
}

} // namespace

namespace {

// Every shared view of the tab builds on the program's engine without a warning.
TEST_F(MeetingTabTest, SharedViewsBuild)
{
    struct Case {
        const char *name;
        QString qml;
    };
    const Case cases[] = {
        {"pill", u"MeetingRecordingPill { tab: theTab }"_s},
        {"list row", u"MeetingListRow { title: \"Weekly\"; meta: \"date\"; snippet: \"a line\" }"_s},
        {"section label", u"MeetingSectionLabel { title: \"Summary\"; icon: \"text.alignleft\" }"_s},
        {"action button", u"MeetingActionButton { title: \"Copy\"; icon: \"doc.on.doc\" }"_s},
        {"notes", u"MeetingNotesContent { width: 300; sections: [{title: \"Summary\", icon: \"text.alignleft\", "
                  "bullet: \"\", text: \"We met.\", items: []}, {title: \"Discussed\", icon: \"x\", bullet: \"dot\", "
                  "text: \"\", items: [\"a\", \"b\"]}] }"_s},
        {"card", u"MeetingCard { width: 300; Text { text: \"inside\" } }"_s},
        {"dark pill", u"DarkPillLabel { title: \"Done\" }"_s},
        {"back", u"MeetingsBackLabel {}"_s},
        {"recipient", u"RecipientRow { address: \"a@b.co\" }"_s},
        {"account", u"AccountRow { email: \"me@b.co\" }"_s},
        {"writing", u"WritingIndicator {}"_s},
        {"text button", u"MeetingTextButton { title: \"View all\" }"_s},
        {"backdrop", u"MeetingsBackdrop { width: 100; height: 100 }"_s},
    };
    QQmlEngine &qml = *UiEngine::shared().engine();
    QList<QQmlError> warnings;
    QObject::connect(&qml, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) { warnings << list; });
    for (const Case &c : cases) {
        warnings.clear();
        const QString source = u"import QtQuick\nimport Orvella.Ui\nItem { required property var theTab\n"_s + c.qml + u"\n}"_s;
        QQmlComponent component(&qml);
        component.setData(source.toUtf8(), QUrl::fromLocalFile(u"/meetings-shared.qml"_s));
        ASSERT_TRUE(component.isReady()) << c.name << ": " << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{u"theTab"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}}));
        ASSERT_TRUE(object) << c.name << ": " << component.errorString().toStdString();
        QCoreApplication::processEvents();
        EXPECT_TRUE(warnings.isEmpty()) << c.name << ": " << warnings.value(0).toString().toStdString();
    }
}

} // namespace
