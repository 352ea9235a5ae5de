// The General, Writing, Voice and Account cards drawn offscreen in the main window over fakes:
// each control is operated the way a click or a key does it, and what it changes is read back
// from the settings file, the notifications and the toast.
#include "FileLock.h"
#include "HomeTestServices.h"
#include "HomeWindowController.h"
#include "LogTail.h"
#include "Notifications.h"
#include "SettingsTab.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "VoiceProfile.h"

#include <QProcess>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Tests prepare the fake and the services first, then call open(), which builds the window; after
// that flip() and pick() operate controls by row name, and the results are read from
// fake.stored(), toast() and the counters filled by the observers in SetUp.
class SettingsCardsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What the key listener hears: the setting's own change, never a notice of the card.
        QObject::connect(fake.config.get(), &Config::hotkeyChanged, &context,
                         [this](const QString &key) { hotkeys.append(key); });
        fake.notifications.addObserver(Notifications::hotkeyChanged, &context,
                                       [this](const QVariant &) { ++hotkeyNotices; });
        fake.notifications.addObserver(Notifications::userDidSignOut, &context, [this](const QVariant &) {
            // The keys are copied while the notice is being delivered, which lets a test tell what
            // had already been deleted at that moment from what went later.
            keychainAtSignOut = fake.keychain.keys();
            ++signOuts;
        });
    }

    void open(SettingsSection section)
    {
        // The window is built at the first call, so whatever a test puts into services or the
        // fake's keychain before that is in place when the page appears. Later calls only change
        // the section; to apply new services a test resets the controller and opens again.
        if (!controller) {
            controller = std::make_unique<HomeWindowController>(services, &nav);
            controller->show(HomeTab::Settings);
        }
        // A fatal assertion in a helper returns from the helper alone, and the calling test goes
        // on.
        ASSERT_TRUE(page());
        page()->setSection(section);
        // Gives queued work such as layout a turn before the test looks for items in the new
        // section.
        QCoreApplication::processEvents();

    }
    SettingsTab *page() const { return qobject_cast<SettingsTab *>(controller->model()->page()); }
    // By object name, through the visual tree (the scroll view's content is not a QObject
    // child of the window).
    QQuickItem *find(const QString &name) const
    {
        // Null before the first open() as well as for an unknown name.
        return controller && controller->window() ? findItem(controller->window()->contentItem(), name) : nullptr;
    }
    // A SettingRow's or picker row's control.
    QQuickItem *control(const QString &row) const
    {
        QQuickItem *item = find(row);
        return item ? item->property("control").value<QQuickItem *>() : nullptr;
    }
    // What a click on a switch (or Space on it) does.
    void flip(const QString &row)
    {
        QQuickItem *toggle = control(row);
        ASSERT_TRUE(toggle) << qPrintable(row);
        // Called by name on the item, with no pointer position involved, so this works on a row
        // that is scrolled out of view or hidden. Whether a real click reaches a switch is tested
        // separately at the foot of the page.
        QMetaObject::invokeMethod(toggle, "activate");
    }
    void pick(const QString &row, int index)
    {
        QQuickItem *combo = control(row);
        ASSERT_TRUE(combo) << qPrintable(row);
        // Raises the picker's signal with a zero-based index, as a user's choice would. For the
        // hotkey row, 0 is Left Control and 1 is Left Shift.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
    }
    QString toast() const { return page()->toastMessage(); }

    HomeTestServices fake;
    // The test's own copy, initialised from fake and therefore declared after it. Tests replace
    // functions and paths in it before open() hands it to the controller.
    HomeServices services = fake.services();
    TabNavigation nav;
    // Declared after fake, services and nav, so the window goes first and what it points to is
    // still there.
    std::unique_ptr<HomeWindowController> controller;
    QObject context;
    QStringList hotkeys;
    int hotkeyNotices = 0;
    QStringList keychainAtSignOut;
    int signOuts = 0;
};

TEST_F(SettingsCardsViewTest, HotkeyPickerAndRecordingSwitches)
{
    open(SettingsSection::General);
    QQuickItem *combo = control(u"hotkeyRow"_s);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->property("width").toReal(), 170);
    EXPECT_EQ(combo->property("displayText").toString(), u"Left Control"_s);

    pick(u"hotkeyRow"_s, 1);
    // A list of exactly one entry: the setting announced the change once, with the new value. The
    // card itself posted no notice, or the key listener would hear of one change twice.
    EXPECT_EQ(hotkeys, QStringList{u"shift_l"_s});
    EXPECT_EQ(hotkeyNotices, 0);
    EXPECT_EQ(fake.stored().hotkey, u"shift_l"_s);
    EXPECT_EQ(toast(), u"Hotkey: Left Shift"_s);
    EXPECT_EQ(combo->property("displayText").toString(), u"Left Shift"_s);

    flip(u"playSoundsRow"_s);
    EXPECT_FALSE(fake.stored().playSounds);
    EXPECT_EQ(toast(), u"Sounds off"_s);
    flip(u"continuousModeRow"_s);
    EXPECT_TRUE(fake.stored().continuousMode);
    EXPECT_EQ(toast(), u"Continuous mode on"_s);
    flip(u"showOverlayRow"_s);
    EXPECT_EQ(toast(), u"Recording pill off"_s);

    // The recorder turns sounds back... off for an external microphone: the page follows.
    flip(u"playSoundsRow"_s);
    EXPECT_EQ(toast(), u"Sounds on"_s);
    // Changed behind the page's back, with no control involved. The toast read \"Sounds on\" just
    // before, so \"Sounds off\" can only come from this change and not from the first flip.
    fake.config->setPlaySounds(false);
    fake.config->saveInBackground();
    EXPECT_EQ(toast(), u"Sounds off"_s);
    EXPECT_FALSE(control(u"playSoundsRow"_s)->property("checked").toBool());
}

// Every control of every section, operated as a click or a key does it, changes the setting
// its row names (read back from the settings file), confirms it where the section confirms,
// and no control asks for a setting Config lacks.
TEST_F(SettingsCardsViewTest, EveryControlOfEverySectionChangesItsSetting)
{
    // The voice isolation row is disabled while no profile exists, so one is saved, and its path
    // set, before the window is built.
    VoiceProfileData profile;
    profile.gender = u"female"_s;
    profile.pitchMedian = 182.7;
    services.voiceProfilePath = VoiceProfile::profileURL();
    ASSERT_TRUE(VoiceProfile::save(profile));
    using Stored = std::function<QVariant(const Config::Values &)>;
    // One row of the table: which control to operate, how to pull its setting out of the stored
    // values, and what to expect. The values are compared as QVariant so that switches and pickers
    // share one table.
    struct Case {
        SettingsSection section;
        QString control;
        int pick;          // a picker's entry; -1: a switch, flipped
        Stored stored;
        QVariant after;
        QString toast;     // empty: the row confirms nothing
    };
    using enum SettingsSection;
    // Each switch is flipped once from its default, so the expected value is the opposite of that
    // default: playSounds starts true and must be stored as false, continuousMode starts false and
    // must be stored as true. Cases share one window and one settings file, so an earlier case's
    // change is still in effect for the later ones.
    const Case cases[] = {
        {General, u"hotkeyRow"_s, 1, [](const Config::Values &v) { return QVariant(v.hotkey); }, u"shift_l"_s, u"Hotkey: Left Shift"_s},
        {General, u"continuousModeRow"_s, -1, [](const Config::Values &v) { return QVariant(v.continuousMode); }, true, u"Continuous mode on"_s},
        {General, u"showOverlayRow"_s, -1, [](const Config::Values &v) { return QVariant(v.showOverlay); }, false, u"Recording pill off"_s},
        {General, u"playSoundsRow"_s, -1, [](const Config::Values &v) { return QVariant(v.playSounds); }, false, u"Sounds off"_s},
        {General, u"silenceNotificationRow"_s, -1, [](const Config::Values &v) { return QVariant(v.silenceNotification); }, false, u"Silence alert off"_s},
        {General, u"callDetectionRow"_s, -1, [](const Config::Values &v) { return QVariant(v.callDetection); }, false, {}},
        {General, u"calendarDetectionRow"_s, -1, [](const Config::Values &v) { return QVariant(v.calendarMeetingDetection); }, true, {}},
        {General, u"autoStartRow"_s, -1, [](const Config::Values &v) { return QVariant(v.autoStartCalendarMeetings); }, true, {}},
        {Writing, u"voiceCommandsRow"_s, -1, [](const Config::Values &v) { return QVariant(v.voiceCommands); }, false, u"Voice commands off"_s},
        {Writing, u"languageRow"_s, 3, [](const Config::Values &v) { return QVariant(v.language); }, u"es"_s, u"Language: Spanish"_s},
        {Writing, u"rewriteStyleRow"_s, 1, [](const Config::Values &v) { return QVariant(v.smartRewriteStyle); }, u"minimal"_s, u"Rewrite style: Minimal (errors only)"_s},
        {Writing, u"engineRow"_s, 1, [](const Config::Values &v) { return QVariant(v.sttEngine); }, u"stt81"_s, u"Algo: Algo 8.1"_s},
        {Writing, u"smartRewriteRow"_s, -1, [](const Config::Values &v) { return QVariant(v.smartRewrite); }, false, u"Smart Rewrite off"_s},
        {Writing, u"autoCapitalizeRow"_s, -1, [](const Config::Values &v) { return QVariant(v.autoCapitalize); }, false, u"First-word cap off"_s},
        {Writing, u"showAppInPillRow"_s, -1, [](const Config::Values &v) { return QVariant(v.showAppInPill); }, false, u"App in pill off"_s},
        {Voice, u"voiceIsolationRow"_s, -1, [](const Config::Values &v) { return QVariant(v.voiceIsolation); }, true, u"Voice isolation on"_s},
    };
    // Opened before the first control is operated, so the check at the end covers the messages
    // logged by all of them.
    LogTail log;
    for (const Case &c : cases) {
        open(c.section);
        const QString name = c.control;
        if (c.pick < 0)
            flip(name);
        else
            pick(name, c.pick);
        EXPECT_EQ(c.stored(fake.stored()), c.after) << qPrintable(name);
        // A row that confirms nothing may leave an earlier row's message standing, so its toast is
        // not compared.
        if (!c.toast.isEmpty())
            EXPECT_EQ(toast(), c.toast) << qPrintable(name);
    }
    // The picked output mode and the profession card's picker and mode, the rest of Writing.
    open(Writing);
    // The table left the language at Spanish, for which translation is among the output modes on
    // offer.
    QQuickItem *translate = find(u"outputMode_translate"_s);
    ASSERT_TRUE(translate);
    QMetaObject::invokeMethod(translate, "picked");
    EXPECT_EQ(fake.stored().outputMode, u"translate"_s);
    QMetaObject::invokeMethod(find(u"professionPicker"_s), "activated", Q_ARG(int, 2));
    EXPECT_EQ(fake.stored().profession, u"developer"_s);
    // Gives the page a turn to follow the new profession before the mode segment is looked up.
    QCoreApplication::processEvents();
    QQuickItem *personal = find(u"segment_Personal"_s);
    ASSERT_TRUE(personal);
    QMetaObject::invokeMethod(personal, "activate");
    EXPECT_EQ(fake.stored().dictationMode, u"personal"_s);
    EXPECT_EQ(toast(), u"Personal mode"_s);
    EXPECT_FALSE(log.contains(u"no setting named"_s)) << qPrintable(log.text());
    // The profile lies at a path that other tests use too, and one of them starts from the state
    // without a profile.
    QFile::remove(VoiceProfile::profileURL());
}

// Every settings write a page of the window asks for, made while config.json cannot be
// written: the page says so ("Couldn't save settings": the settings page's toast after the
// change's own, the History page's line under its switch), and the value stays in effect.
TEST_F(SettingsCardsViewTest, AWriteThatFailsIsNotConfirmed)
{
    // Pairs an action with the place where its failure is reported, because the History page shows
    // a line of its own where the settings page uses a toast.
    struct Case {
        const char *name;
        std::function<void()> change;
        std::function<QString()> told;
    };
    const auto toastText = [this] { return toast(); };
    const Case cases[] = {
        {"a switch", [&] { open(SettingsSection::General); flip(u"silenceNotificationRow"_s); }, toastText},
        {"the hotkey", [&] { open(SettingsSection::General); pick(u"hotkeyRow"_s, 2); }, toastText},
        {"a picker", [&] { open(SettingsSection::Writing); pick(u"engineRow"_s, 1); }, toastText},
        {"the profession", [&] {
             open(SettingsSection::Writing);
             QMetaObject::invokeMethod(find(u"professionPicker"_s), "activated", Q_ARG(int, 0));
         }, toastText},
        {"the History page's switch", [&] {
             nav.setSelectedTab(HomeTab::History);
             QCoreApplication::processEvents();
             QQuickItem *save = find(u"saveHistory"_s);
             ASSERT_TRUE(save);
             QMetaObject::invokeMethod(save, "activate");
         }, [this] { QQuickItem *line = find(u"historySaveError"_s); return line && line->isVisible() ? line->property("text").toString() : QString(); }},
    };
    // The window and its settings are loaded while the folder is still intact; only the writes
    // that follow are meant to fail.
    open(SettingsSection::General);
    // The data folder becomes a plain file: config.json cannot be written any more.
    const QString folder = fake.dir.path();
    // With a plain file in the folder's place, no path below it can be opened or created. Unlike
    // removed write permission, this also stops a privileged user, so the test works under any
    // account.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    TestEnvironment::writeFile(folder, "not a folder");
    for (const Case &c : cases) {
        // Replaces the failure text left by the previous case, which would otherwise satisfy the
        // wait at once.
        page()->presentToast(u"before"_s);
        c.change();
        // The change's own confirmation may be shown first, and the failure is known only when the
        // background write has been tried, so the text is polled until it turns.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return c.told() == u"Couldn't save settings"_s; }, std::chrono::seconds(60)))
            << c.name << ": " << qPrintable(c.told());
        // The History case leaves the Settings tab; going back lets a following case start from
        // the settings page.
        if (nav.selectedTab() != HomeTab::Settings)
            nav.setSelectedTab(HomeTab::Settings);
    }
    EXPECT_EQ(fake.config->sttEngine(), u"stt81"_s);  // in effect all the same
    // The file has to go first: a directory cannot be made where a plain file of the same name
    // stands.
    QFile::remove(folder);
    QDir().mkpath(folder);
}

// Another process holds the settings file's lock (a second start of the program or a tool may,
// for up to the lock's bound): the page's changes return at once, its event loop goes on, and
// the file is written once the holder lets go.
TEST_F(SettingsCardsViewTest, ALockedSettingsFileNeverHoldsUpThePage)
{
    open(SettingsSection::Writing);
    // Finishes any write still pending, which could otherwise raise the write count later and be
    // taken for the one under test.
    fake.config->flush();
    QProcess holder;
    // The shell reports \"held\" once flock has the lock, then becomes cat, which lives until its
    // input is closed. The lock is therefore held for exactly as long as the test keeps the
    // channel open.
    holder.start(u"flock"_s, {u"--exclusive"_s, FileLock::lockPathFor(fake.config->path()), u"-c"_s,
                              u"echo held; exec cat"_s});
    ASSERT_TRUE(holder.waitForStarted(30'000));
    // A started process need not have the lock yet. The line it prints is the proof, so nothing is
    // changed before that has been read.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return holder.canReadLine() || holder.waitForReadyRead(100); }, 60s));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    const quint64 writes = fake.config->writeCount();
    QQuickItem *picker = find(u"professionPicker"_s);
    ASSERT_TRUE(picker);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
    // Returned without writing: the write waits for the lock off the main thread.
    EXPECT_EQ(fake.config->writeCount(), writes);
    // The value in memory is new at once; only the file lags behind.
    EXPECT_EQ(fake.config->profession(), u"doctor"_s);
    bool turned = false;
    // A zero timer fires when the event loop next turns, so it would stay silent if the main
    // thread were waiting for the lock.
    QTimer::singleShot(0, &context, [&] { turned = true; });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return turned; }, 60s));
    EXPECT_EQ(toast(), u"Profession: Doctor"_s);
    // Still no write after the loop has turned and the toast has appeared: the confirmation does
    // not wait for the file.
    EXPECT_EQ(fake.config->writeCount(), writes);

    // End of input ends cat, flock exits with it, and the lock is released.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30'000));
    const Config::Values stored = fake.stored();
    EXPECT_EQ(stored.profession, u"doctor"_s);
    // Asks for more writes than before and not for exactly one, so it does not depend on how
    // changes are grouped into writes.
    EXPECT_GT(fake.config->writeCount(), writes);
}

// The General section's three cards work on one model, made anew each time the section is.
TEST_F(SettingsCardsViewTest, TheGeneralSectionHasOneModel)
{
    // Rows that share a model collapse into one entry of the set: three rows over one object give
    // a size of 1, three separate models would give 3. A null card counts as an entry too, hence
    // the separate check for it below.
    auto models = [this] {
        QSet<QObject *> models;
        for (const SettingsCardListModel::Row &row : page()->cards()->rows())
            models.insert(row.card);
        return models;
    };
    open(SettingsSection::General);
    EXPECT_EQ(page()->cards()->rows().size(), 3);
    EXPECT_EQ(models().size(), 1);
    open(SettingsSection::Writing);
    open(SettingsSection::General);
    // Carries out the pending deleteLater() calls of all objects now, which processEvents() alone
    // may leave waiting. The cards are then tested with the objects of the earlier build gone, so
    // one still tied to the old model would show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(models().size(), 1);
    EXPECT_FALSE(models().contains(nullptr));
    // Each card of the new build reaches it.
    pick(u"hotkeyRow"_s, 1);
    EXPECT_EQ(toast(), u"Hotkey: Left Shift"_s);
    flip(u"continuousModeRow"_s);
    EXPECT_EQ(toast(), u"Continuous mode on"_s);
    flip(u"calendarDetectionRow"_s);
    // The row reacts to a switch flipped just before, which shows that the new build's rows read
    // the same model they write to.
    EXPECT_TRUE(find(u"autoStartRow"_s)->isVisible());
}

TEST_F(SettingsCardsViewTest, MeetingsBlock)
{
    // The call detector follows the setting's own change.
    int refreshes = 0;
    QObject::connect(fake.config.get(), &Config::callDetectionChanged, &context, [&] { ++refreshes; });
    int calendarChanges = 0;
    QObject::connect(fake.config.get(), &Config::calendarMeetingDetectionChanged, &context, [&] { ++calendarChanges; });
    open(SettingsSection::General);
    // Calendar detection is off by default, and the automatic start that depends on it is hidden
    // until it is turned on.
    EXPECT_FALSE(find(u"autoStartRow"_s)->isVisible());
    flip(u"callDetectionRow"_s);
    // Exactly one signal for one flip; a second would make the detector refresh twice.
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(fake.stored().callDetection);
    flip(u"calendarDetectionRow"_s);
    EXPECT_EQ(calendarChanges, 1);
    EXPECT_TRUE(fake.stored().calendarMeetingDetection);
    EXPECT_TRUE(find(u"autoStartRow"_s)->isVisible());
    EXPECT_TRUE(find(u"calendarHint"_s)->isVisible());
}

TEST_F(SettingsCardsViewTest, TranscriptionLanguageAndOutputModes)
{
    open(SettingsSection::Writing);
    QQuickItem *language = control(u"languageRow"_s);
    ASSERT_TRUE(language);
    EXPECT_EQ(language->property("count").toInt(), 20);
    EXPECT_EQ(language->property("width").toReal(), 150);
    EXPECT_EQ(language->property("displayText").toString(), u"Auto-detect"_s);
    // Auto-detect offers transliteration. Further down, English hides the whole block of output
    // modes, and Spanish brings it back without this mode.
    EXPECT_TRUE(find(u"outputMode_transliterate"_s));

    pick(u"languageRow"_s, 1);  // English
    EXPECT_EQ(fake.stored().language, u"en"_s);
    EXPECT_EQ(toast(), u"Language: English"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(find(u"outputModeBlock"_s)->isVisible());

    pick(u"languageRow"_s, 3);  // Spanish
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(u"outputModeBlock"_s)->isVisible());
    QQuickItem *translate = find(u"outputMode_translate"_s);
    ASSERT_TRUE(translate);
    EXPECT_FALSE(find(u"outputMode_transliterate"_s));
    QMetaObject::invokeMethod(translate, "picked");
    EXPECT_EQ(fake.stored().outputMode, u"translate"_s);
    EXPECT_EQ(toast(), u"Output: Translate to English"_s);

    pick(u"rewriteStyleRow"_s, 1);
    EXPECT_EQ(fake.stored().smartRewriteStyle, u"minimal"_s);
    EXPECT_EQ(toast(), u"Rewrite style: Minimal (errors only)"_s);
    pick(u"engineRow"_s, 1);
    EXPECT_EQ(toast(), u"Algo: Algo 8.1"_s);
    flip(u"autoCapitalizeRow"_s);
    EXPECT_EQ(toast(), u"First-word cap off"_s);
    EXPECT_FALSE(find(u"rewriteModelRow"_s)->isVisible());
}

// A switch the page was scrolled to leave at its foot takes a click on every part of it: no
// scroll bar of a direction the page never scrolls lies over the foot and eats the click.
TEST_F(SettingsCardsViewTest, ASwitchAtTheFootOfThePageTakesAClick)
{
    open(SettingsSection::Writing);
    controller->window()->resize(900, 600);
    QCoreApplication::processEvents();
    // The scroll view's content item is the flickable that really moves, so both the measuring and
    // the scrolling are done on it.
    auto *flickable = find(u"settingsScroll"_s)->property("contentItem").value<QQuickItem *>();
    QQuickItem *toggle = control(u"showAppInPillRow"_s);
    ASSERT_TRUE(flickable && toggle);
    // The distance from the bottom of the view to the bottom of the switch. With the switch ending
    // at 740 in a view 500 high it is 240, and adding 240 to contentY brings the switch's lower
    // edge to 500, flush with the view. A negative value scrolls the other way.
    const qreal below = toggle->mapToItem(flickable, QPointF(0, toggle->height())).y() - flickable->height();
    flickable->setProperty("contentY", flickable->property("contentY").toReal() + below);
    QCoreApplication::processEvents();
    // Confirms that the switch really ended up at the edge; anywhere else the clicks below would
    // miss the strip in question.
    ASSERT_NEAR(toggle->mapToItem(flickable, QPointF(0, toggle->height())).y(), flickable->height(), 0.5);

    // One click in the middle and one three pixels above the lower edge, where a horizontal scroll
    // bar would lie. For a switch 24 high these are 12 and 21 from its top.
    for (const qreal fromBottom : {toggle->height() / 2, qreal(3)}) {
        // Read anew in each round because the first click has already turned the switch: it goes
        // off, then on again, and the expected toast follows.
        const bool before = toggle->property("checked").toBool();
        const QPointF at = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() - fromBottom));
        // A real mouse event, delivered to whichever item lies on top at that point, so something
        // covering the switch would be noticed here and not with flip().
        QTest::mouseClick(controller->window(), Qt::LeftButton, {}, at.toPoint());
        QCoreApplication::processEvents();
        EXPECT_NE(toggle->property("checked").toBool(), before) << "clicked " << fromBottom << " above its foot";
        EXPECT_EQ(toast().toStdString(), before ? "App in pill off" : "App in pill on");
    }
}

TEST_F(SettingsCardsViewTest, OfflineSetUpStates)
{
    struct Case {
        const char *name;
        bool loads;
        bool offlineAfter;
        QString toastAfter;
    };
    // Success also moves the language from auto to English, and that message is the last one
    // shown. Failure leaves offline mode off and says so.
    const Case cases[] = {{"set-up succeeds", true, true, u"Language: English"_s},
                          {"set-up fails", false, false, u"Setup failed. Please try again."_s}};
    for (const Case &c : cases) {
        // Both cases share one settings file. The first ends with offline mode on and the language
        // changed, so the starting state is restored and written out before each.
        fake.config->setOfflineMode(false);
        fake.config->setLanguage(u"auto"_s);
        fake.config->saveInBackground();
        fake.config->flush();
        // Holds the set-up open until the test has looked at the spinner and the progress bar. The
        // set-up has to run off this thread, or the test could not get as far as setting the flag.
        std::atomic<bool> release{false};
        services.onDeviceModelSupported = [] { return true; };
        services.setUpOnDeviceModel = [&] {
            TestEnvironment::waitFor([&] { return release.load(); }, 30s);
            return c.loads;
        };
        controller.reset();
        open(SettingsSection::Writing);
        flip(u"offlineSwitchRow"_s);
        EXPECT_EQ(toast(), u"Setting up offline mode\u2026"_s) << c.name;
        EXPECT_TRUE(find(u"offlineSpinner"_s)->isVisible()) << c.name;
        EXPECT_TRUE(find(u"offlineProgress"_s)->isVisible()) << c.name;

        release = true;
        // Besides letting the result arrive, this wait keeps release and c, both captured by
        // reference, alive until the set-up has finished with them.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !controller->model()->settings()->isSettingUpOffline(); }, 30s));
        EXPECT_EQ(controller->model()->settings()->offlineMode(), c.offlineAfter) << c.name;
        EXPECT_EQ(fake.stored().offlineMode, c.offlineAfter) << c.name;
        EXPECT_EQ(toast(), c.toastAfter) << c.name;
        EXPECT_FALSE(find(u"offlineProgress"_s)->isVisible()) << c.name;
    }

    // A processor without the recogniser's instructions: disabled, dimmed.
    services.onDeviceModelSupported = [] { return false; };
    // The window is dropped and built again so that the page takes up the replaced support check.
    controller.reset();
    open(SettingsSection::Writing);
    EXPECT_DOUBLE_EQ(find(u"offlineRow"_s)->opacity(), 0.6);
    EXPECT_FALSE(find(u"offlineSwitchRow"_s)->isEnabled());
}

TEST_F(SettingsCardsViewTest, VoiceIsolationWithAndWithoutAProfile)
{
    services.defaultInputDeviceName = [] { return u"USB_Mic"_s; };
    services.isExternalInputDevice = [] { return true; };
    services.voiceProfilePath = VoiceProfile::profileURL();
    open(SettingsSection::Voice);
    EXPECT_EQ(find(u"deviceName"_s)->property("text").toString(), u"USB_Mic"_s);
    EXPECT_TRUE(find(u"deviceNote"_s)->property("text").toString().startsWith(u"External input detected"_s));
    EXPECT_TRUE(find(u"setUpVoiceProfile"_s)->isVisible());
    EXPECT_FALSE(find(u"profileSummary"_s)->isVisible());
    // With no profile saved yet, the set-up button is offered and isolation cannot be switched on.
    EXPECT_FALSE(find(u"voiceIsolationRow"_s)->isEnabled());

    VoiceProfileData profile;
    profile.gender = u"female"_s;
    profile.pitchMedian = 182.7;
    profile.accent = u"American English"_s;
    ASSERT_TRUE(VoiceProfile::save(profile));
    page()->setSection(SettingsSection::General);
    page()->setSection(SettingsSection::Voice);  // the section is built afresh
    EXPECT_TRUE(find(u"profileSummary"_s)->isVisible());
    // The pitch is cut off, not rounded: 182.7 is shown as 182Hz, where rounding would give 183.
    // The gender gets a capital letter, and the accent does not appear in this line.
    EXPECT_EQ(find(u"profileLine"_s)->property("text").toString(), u"Profile: Female \u00b7 182Hz"_s);
    flip(u"voiceIsolationRow"_s);
    EXPECT_TRUE(fake.stored().voiceIsolation);
    EXPECT_EQ(toast(), u"Voice isolation on"_s);
    QFile::remove(VoiceProfile::profileURL());
}

TEST_F(SettingsCardsViewTest, AccountSignOut)
{
    // Seven entries, of which the five with the google_ prefix belong to the signed-in account and
    // the other two are expected to stay.
    fake.keychain = {{u"google_access_token"_s, u"a"_s}, {u"google_refresh_token"_s, u"r"_s}, {u"google_token_expiry"_s, u"e"_s},
                     {u"google_user_email"_s, u"ada@example.com"_s}, {u"google_user_name"_s, u"Ada"_s},
                     {u"backend_token"_s, u"b"_s}, {u"auth_provider"_s, u"google"_s}};
    open(SettingsSection::Account);
    EXPECT_EQ(find(u"accountCardName"_s)->property("text").toString(), u"Ada"_s);
    EXPECT_EQ(find(u"accountCardDetail"_s)->property("text").toString(), u"ada@example.com"_s);
    EXPECT_TRUE(find(u"versionLine"_s)->property("text").toString().startsWith(u"Orvella v"_s));
    QQuickItem *signOut = find(u"signOut"_s);
    ASSERT_TRUE(signOut);
    QMetaObject::invokeMethod(signOut, "clicked");
    EXPECT_EQ(signOuts, 1);
    // Sorted so that the comparison does not depend on the order in which the fake keychain lists
    // its keys. The list was taken during the notice, so the account's items must have been gone
    // before anyone was told.
    keychainAtSignOut.sort();
    EXPECT_EQ(keychainAtSignOut, (QStringList{u"auth_provider"_s, u"backend_token"_s}));
}

} // namespace
