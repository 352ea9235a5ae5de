// The settings page frame: its heading and section tabs, the cards of each section, the toast's
// timing and the signed-in flag; and the page drawn offscreen with its cards.
#include "HomePages.h"
#include "HomeTestServices.h"
#include "HomeViewModel.h"
#include "HomeWindowController.h"
#include "MeetingScreens.h"
#include "Notifications.h"
#include "OnboardingSteps.h"
#include "SettingsCards.h"
#include "SettingsTab.h"
#include "UiEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the settings page at three levels: its model against fake services, the page drawn in a
// window, and the QML files named by the page tables. The fixture tests build a SettingsTab,
// change its section or give it a toast, and read the result back through its getters and the file
// names of its cards. Time moves when a test calls fake.clock.advanceTo, so the toast tests need
// no real waiting. The tests outside the fixture find items by walking the window's visual tree.
class SettingsTabTest : public ::testing::Test
{
protected:
    // Declared before vm because members are built in this order and vm's initialiser calls
    // fake.services(); it is also destroyed after vm.
    HomeTestServices fake;
    HomeViewModel vm{fake.services()};

    QStringList cardFiles(const SettingsTab &page) const
    {
        // The rows keep the page's order, so the list comparisons below fail on a moved card as
        // well as on a missing or extra one.
        QStringList files;
        for (const auto &row : page.cards()->rows())
            files.append(row.source.fileName());
        return files;
    }
};

TEST_F(SettingsTabTest, SectionsAndTheirCards)
{
    SettingsTab page(fake.services(), &vm, std::nullopt);
    EXPECT_EQ(page.heading(), u"Settings"_s);
    EXPECT_EQ(page.subtitle(), QString());
    EXPECT_EQ(page.sectionTitles(), (QStringList{u"General"_s, u"Writing"_s, u"Voice"_s, u"Account"_s}));
    EXPECT_EQ(page.section(), SettingsSection::General);
    EXPECT_EQ(cardFiles(page), (QStringList{u"HotkeyCard.qml"_s, u"RecordingCard.qml"_s,
                                            u"CalendarMeetingSettingsCard.qml"_s}));

    page.setSection(SettingsSection::Voice);
    EXPECT_EQ(cardFiles(page), (QStringList{u"MicrophoneCard.qml"_s, u"VoiceIsolationCard.qml"_s}));
    page.setSection(SettingsSection::Dictionary); // not a section tab
    // A refused section leaves the page where it was, on Voice, instead of sending it back to
    // General.
    EXPECT_EQ(page.section(), SettingsSection::Voice);
    page.setSection(SettingsSection::Account);
    EXPECT_EQ(cardFiles(page), (QStringList{u"AccountCard.qml"_s, u"HelpCard.qml"_s, u"VersionFooter.qml"_s}));
}

TEST_F(SettingsTabTest, DictionaryPageAndTheLawyersGlossary)
{
    struct Case
    {
        const char *name;
        QString profession;
        bool glossary;
    } const cases[] = {{"a lawyer", u"lawyer"_s, true}, {"a doctor", u"doctor"_s, false}, {"none", QString(), false}};
    for (const Case &c : cases) {
        fake.config->setProfession(c.profession); // the stored setting, not the model's copy
        SettingsTab page(fake.services(), &vm, SettingsSection::Dictionary);
        EXPECT_EQ(page.heading(), u"Dictionary"_s) << c.name;
        EXPECT_EQ(page.subtitle(), u"Words, names and snippets it should always get right."_s) << c.name;
        EXPECT_EQ(cardFiles(page).contains(u"GlossaryCard.qml"_s), c.glossary) << c.name;
        EXPECT_EQ(cardFiles(page).first(), u"CustomVocabularyCard.qml"_s) << c.name;
    }
}

TEST_F(SettingsTabTest, ASecondToastGoesWithTheFirstOnesHide)
{
    SettingsTab page(fake.services(), &vm, std::nullopt);
    // Shown at 0, this toast asks to be hidden at 2000. The second, shown at 1000, asks for 3000,
    // but the hide due at 2000 takes it away after 1000 ms; the one at 3000 then finds nothing to
    // hide.
    page.presentToast(u"Play sounds off"_s);
    EXPECT_TRUE(page.showToast());
    fake.clock.advanceTo(1000);
    page.presentToast(u"Play sounds on"_s);
    EXPECT_EQ(page.toastMessage(), u"Play sounds on"_s);
    fake.clock.advanceTo(1999);
    EXPECT_TRUE(page.showToast());
    fake.clock.advanceTo(2000);
    EXPECT_FALSE(page.showToast());
    fake.clock.advanceTo(3000);
    EXPECT_FALSE(page.showToast());
    // Both toasts asked for the full 2000 ms, so the early hide comes from the first request and
    // not from a shorter second one.
    EXPECT_EQ(fake.clock.requestedDelaysMs, (std::vector<int>{2000, 2000}));
}

// A failed write's toast stays until the next change's toast, which hides as any does.
TEST_F(SettingsTabTest, AFailedWritesToastStaysUntilTheNextToast)
{
    SettingsTab page(fake.services(), &vm, std::nullopt);
    page.presentToast(u"Play sounds off"_s);
    page.presentToast(u"Couldn't save settings"_s);
    // Far beyond 2000, when the first toast's hide falls due: that hide must not remove the
    // failure text that replaced it.
    fake.clock.advanceTo(60'000);
    EXPECT_TRUE(page.showToast());
    EXPECT_EQ(page.toastMessage(), u"Couldn't save settings"_s);
    page.presentToast(u"Play sounds on"_s);
    fake.clock.advanceTo(62'000);
    EXPECT_FALSE(page.showToast());
}

TEST_F(SettingsTabTest, SignedInFollowsAccountChangesWhileTheAccountSectionIsShown)
{
    SettingsTab page(fake.services(), &vm, std::nullopt);
    EXPECT_FALSE(page.isSignedIn());
    // The token is stored before the notice is posted, so what keeps the flag false below is the
    // section on show and not a missing token.
    fake.keychain[u"google_refresh_token"_s] = u"token"_s;
    fake.notifications.post(Notifications::accountChanged);
    EXPECT_FALSE(page.isSignedIn()); // General is shown
    page.setSection(SettingsSection::Account);
    fake.notifications.post(Notifications::accountChanged);
    EXPECT_TRUE(page.isSignedIn());
}

// Every item under `root` in the visual tree (delegates of a Repeater are not QObject children).
void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    // A parent goes in before its children, so findItem returns the outermost match when a name
    // occurs twice on one branch.
    out.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, out);
}

QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> items;
    collect(window->contentItem(), items);
    for (QQuickItem *item : items) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The page as drawn: a section tab chosen with the keyboard brings that section's cards, and the
// toast shows the text it was given.
TEST(SettingsPageQmlTest, SectionTabsSwapTheCardsAndTheToastShowsItsText)
{
    HomeTestServices fake;
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    controller.show(HomeTab::Settings);
    QQuickWindow *window = controller.window();
    ASSERT_TRUE(window);
    // QML gives a type's class name a generated suffix, so the name is matched by its start. The
    // visibility check leaves out headers that are in the tree but hidden.
    auto headers = [&] {
        QStringList titles;
        QList<QQuickItem *> items;
        collect(window->contentItem(), items);
        for (QQuickItem *item : items) {
            if (item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("SectionHeader"))
                titles.append(item->property("title").toString());
        }
        return titles;
    };
    EXPECT_EQ(headers(), (QStringList{u"Hotkey"_s, u"Recording"_s, u"Meetings"_s}));

    QQuickItem *writing = findItem(window, u"segment_Writing"_s);
    ASSERT_TRUE(writing);
    writing->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    // deleteLater waits for an event loop and none is running here, so pending deletions are
    // delivered by hand; otherwise items of the old section could still be in the tree when the
    // headers are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(headers(), (QStringList{u"Transcription"_s, u"Intelligence"_s, u"Profession & mode"_s}));
    EXPECT_TRUE(writing->property("selected").toBool());

    auto *page = qobject_cast<SettingsTab *>(controller.model()->page());
    ASSERT_TRUE(page);
    page->presentToast(u"Smart rewrite on"_s);
    QQuickItem *toast = findItem(window, u"toastText"_s);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->property("text").toString(), u"Smart rewrite on"_s);
    EXPECT_TRUE(findItem(window, u"toast"_s)->property("shown").toBool());
}

// Every page table: each entry names a file that compiles (the meetings tab's page is the one
// app/ composes). How long each entry's model lives is PageKeeperTest's.
TEST(HomeQmlTest, EveryFileOfThePageTablesCompiles)
{
    HomeTestServices fake;
    QStringList files{u"home/HomeWindow.qml"_s};
    const QList<HomePage> pages = homePages(fake.services());
    EXPECT_EQ(pages.size(), 5);
    for (const HomePage &page : pages)
        files.append(page.qmlFile);
    for (const SettingsCard &card : settingsCards())
        files.append(card.qmlFile);
    for (const MeetingScreens::Entry &screen : MeetingScreens::entries())
        files.append(screen.qmlFile);
    for (const OnboardingStep &step : OnboardingSteps::entries())
        files.append(u"onboarding/"_s + step.qmlFile);
    for (const QString &file : files) {
        // The component is compiled but no object is created from it, so this catches syntax
        // errors and unknown types, not bindings that fail while running.
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(file));
        EXPECT_TRUE(component.isReady()) << qPrintable(file) << qPrintable(component.errorString());
    }
}

} // namespace
