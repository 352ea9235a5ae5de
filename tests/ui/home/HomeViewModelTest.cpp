// The settings model over a Config and a vocabulary store on temporary files: what each
// assignment writes, what it leaves to others, the language and profession rules, the
// microphone setting and the offline set-up.
#include "HomeTestServices.h"
#include "HomeViewModel.h"
#include "LogTail.h"
#include "ProfessionData.h"
#include "TestEnvironment.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives a HomeViewModel over the Config and VocabularyStore held by HomeTestServices and checks
// each assignment at both ends: in the model's getters and signals, and in the settings file as
// read back by stored() or configBytes(). A change made straight on fake.config stands for one
// made elsewhere in the program, so a test can tell what the model writes from what it only
// follows. The offline tests swap the set-up services for a FakeSetUp that blocks its worker; it
// has to be installed before the model is built and released before the test waits for the end.
class HomeViewModelTest : public ::testing::Test
{
protected:
    HomeTestServices fake;
};

TEST_F(HomeViewModelTest, CreatingAModelWritesNothing)
{
    // A compact file: any save would rewrite it in the pretty form.
    const QByteArray compact = Config::toJson(fake.config->snapshot()).simplified();
    // The file is replaced under a Config that has already loaded it, so both the Config and the
    // store are built again below to start from the compact bytes.
    TestEnvironment::writeFile(fake.config->path(), compact);
    // The store was built on a reference to the Config, so it has to go before the Config it
    // refers to is replaced.
    fake.vocabulary.reset();
    fake.config = std::make_unique<Config>(fake.config->path());
    // A second file name, so that a file found at the end can only have been made after this point
    // and not by the fixture's first store.
    fake.vocabulary = std::make_unique<VocabularyStore>(fake.dir.filePath(u"vocabulary2.json"_s), *fake.config);
    // Loading must leave the bytes alone too; otherwise the comparison after the model is built
    // would blame the model for a save made by the Config or the store.
    ASSERT_EQ(fake.configBytes(), compact);

    HomeViewModel model(fake.services());
    // Reading counts as well: a getter that fills the store on first use must not create its file,
    // which the last line checks.
    EXPECT_EQ(model.customVocabularyText(), QString());
    EXPECT_EQ(fake.configBytes(), compact);
    EXPECT_FALSE(QFile::exists(fake.vocabulary->filePath()));
}

// Output modes that make no sense for the chosen language fall back to "transcribe". With
// "translate" stored, choosing "en" must leave "transcribe" both in the model and in the file,
// while "de" leaves "translate" as it was.
TEST_F(HomeViewModelTest, LanguageRuleKeepsOrResetsTheOutputMode)
{
    struct Case
    {
        const char *name;
        QString outputBefore;
        QString language;
        QString outputAfter;
    } const cases[] = {
        {"English cannot translate into English", u"translate"_s, u"en"_s, u"transcribe"_s},
        {"German still translates", u"translate"_s, u"de"_s, u"translate"_s},
        {"Portuguese needs no transliteration", u"transliterate"_s, u"pt"_s, u"transcribe"_s},
        {"Hindi keeps transliterating", u"transliterate"_s, u"hi"_s, u"transliterate"_s},
        {"English keeps a plain transcript", u"transcribe"_s, u"en"_s, u"transcribe"_s},
    };
    for (const Case &c : cases) {
        // One Config serves all the cases. Going back to "auto" first makes each assignment below
        // a real change, since setting the current language does nothing and would never reach the
        // rule.
        fake.config->setLanguage(u"auto"_s);
        fake.config->setOutputMode(c.outputBefore);
        fake.config->saveInBackground();
        // A new model for each case, so nothing a model may hold from the previous case can decide
        // the result.
        HomeViewModel model(fake.services());
        model.setLanguage(c.language);
        EXPECT_EQ(model.outputMode(), c.outputAfter) << c.name;
        // No save() comes before this read: setLanguage has to store the language and the
        // corrected output mode by itself.
        const Config::Values stored = fake.stored();
        EXPECT_EQ(stored.language, c.language) << c.name;
        EXPECT_EQ(stored.outputMode, c.outputAfter) << c.name;
    }
}

TEST_F(HomeViewModelTest, ChoosingLawyerStoresItsStarterList)
{
    HomeViewModel model(fake.services());
    model.setProfession(u"lawyer"_s);
    const QStringList starter = ProfessionData::forProfession(u"lawyer"_s).starterVocabulary;
    // With an empty starter list the comparisons below would hold even if choosing the profession
    // stored nothing.
    ASSERT_FALSE(starter.isEmpty());
    // The text form is the list joined by a comma and a space; the file keeps the list itself, one
    // word to an entry.
    EXPECT_EQ(model.professionVocabularyText(), starter.join(u", "_s));
    const Config::Values stored = fake.stored();
    EXPECT_EQ(stored.profession, u"lawyer"_s);
    EXPECT_EQ(stored.professionVocabulary, starter);
}

TEST(HomeViewModelParseTest, SplitsAtCommasAndEveryLineBreak)
{
    // Pieces are trimmed and empty ones dropped, but repeats stay. In "  a ,\t b ,, \n\n c," the
    // double comma, the blank line and the last comma each leave an empty piece, and the result is
    // a, b, c. The same goes for CRLF: even if CR and LF each split, no empty word may appear
    // between them.
    struct Case
    {
        const char *name;
        QString text;
        QStringList words;
    } const cases[] = {
        {"CRLF and comma", u"x\r\ny, z"_s, {u"x"_s, u"y"_s, u"z"_s}},
        {"lone CR", u"a\rb"_s, {u"a"_s, u"b"_s}},
        {"blanks, tabs and trailing commas", u"  a ,\t b ,, \n\n c,"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {"repeats and order kept", u"b, a, b"_s, {u"b"_s, u"a"_s, u"b"_s}},
        {"inner spaces kept", u"New York , São Paulo"_s, {u"New York"_s, u"São Paulo"_s}},
        {"Unicode spaces trimmed", u"\u00a0Kubernetes\u2003,\u3000"_s, {u"Kubernetes"_s}},
        {"empty", QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeViewModel::parseVocabularyText(c.text), c.words) << c.name;
}

TEST_F(HomeViewModelTest, ProfessionVocabularyTextIsStoredParsed)
{
    HomeViewModel model(fake.services());
    // The raw text goes through the same splitting as parseVocabularyText, so three words reach
    // the file and not one string with line breaks in it. No save() is needed.
    model.setProfessionVocabularyText(u"x\r\ny, z"_s);
    EXPECT_EQ(fake.stored().professionVocabulary, (QStringList{u"x"_s, u"y"_s, u"z"_s}));
}

TEST_F(HomeViewModelTest, ASwitchFlipWritesOnlyItsOwnSetting)
{
    HomeViewModel model(fake.services());
    // Changed elsewhere while the window is open: a word learned into the store, the
    // dictation mode from the tray menu.
    fake.vocabulary->add(u"Kubernetes"_s, {u"cube and eighties"_s}, u"learned"_s);
    // A setter on the Config changes only the values in memory; the save on the next line is what
    // takes the mode to the file.
    fake.config->setDictationMode(u"personal"_s);
    fake.config->saveInBackground();

    const bool sounds = model.playSounds();
    // Flipped from the current value, not set to a fixed one: a value equal to the stored one
    // would be ignored and nothing would be written.
    model.setPlaySounds(!sounds);
    const Config::Values stored = fake.stored();
    EXPECT_EQ(stored.playSounds, !sounds);
    EXPECT_TRUE(stored.customVocabulary.contains(u"Kubernetes"_s));
    EXPECT_EQ(stored.dictationMode, u"personal"_s);
    // Still the one learned entry: the flip neither wrote an older vocabulary back over it nor
    // added the word a second time.
    EXPECT_EQ(fake.vocabulary->entries().size(), 1);

    // The model shows both, without being told.
    EXPECT_EQ(model.dictationMode(), u"personal"_s);
    EXPECT_EQ(model.customVocabularyText(), u"Kubernetes"_s);
}

TEST_F(HomeViewModelTest, SettingTheCurrentValueDoesNothing)
{
    HomeViewModel model(fake.services());
    // Taken after the model is built, so the comparison covers the three assignments only.
    const QByteArray before = fake.configBytes();
    QSignalSpy changed(&model, &HomeViewModel::playSoundsChanged);
    model.setPlaySounds(model.playSounds());
    // Only the sounds signal is counted. For language and profession the unchanged bytes are the
    // evidence: had either setter gone on past its comparison and stored something different, the
    // file would show it.
    model.setLanguage(model.language());
    model.setProfession(model.profession());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fake.configBytes(), before);
}

// These two setters stop at the settings in memory, unlike the sounds switch or the language,
// which reach the file without a save(). One save() then writes both.
TEST_F(HomeViewModelTest, HotkeyAndOfflineModeWaitForSave)
{
    HomeViewModel model(fake.services());
    model.setHotkey(u"shift_l"_s);
    model.setOfflineMode(true);
    // In the settings at once (the key listener follows), in the file at the save.
    EXPECT_EQ(fake.config->hotkey(), u"shift_l"_s);
    EXPECT_EQ(fake.stored().hotkey, u"ctrl_l"_s);
    EXPECT_FALSE(fake.stored().offlineMode);
    model.save();
    EXPECT_EQ(fake.stored().hotkey, u"shift_l"_s);
    EXPECT_TRUE(fake.stored().offlineMode);
}

// The model keeps no copy: every field it publishes announces a change of its setting made
// anywhere else (the tray menu, the recorder, onboarding, another program), once, with the new
// value; and a setter compares with what is stored, so a choice back to the value the page
// showed before such a change is stored.
TEST_F(HomeViewModelTest, EveryFieldFollowsItsSettingWhoeverChangedIt)
{
    HomeViewModel model(fake.services());
    Config &c = *fake.config;
    // Makes a value sure to differ from the current one: a flag is inverted, a list gets one more
    // entry, a string one more letter. The decay strips const and the reference, without which
    // neither type comparison would match.
    const auto other = [](const auto &value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>)
            return !value;
        else if constexpr (std::is_same_v<T, QStringList>)
            return value + QStringList{u"Other"_s};
        else
            return value + u"x"_s;
    };
    struct Case {
        const char *property;
        std::function<void()> changeElsewhere;
    };
    // The macro turns each saved field into a row: its name as the property, and a call of its
    // setter with a value other than the current one. A field added to ORVELLA_HOME_SAVED_FIELDS
    // is therefore tested without a change here, as long as its property has the same name.
    const Case cases[] = {
#define ORVELLA_HOME_CASE(type, field, setter) {#field, [&] { c.setter(other(c.field())); }},
        ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_CASE)
#undef ORVELLA_HOME_CASE
        {"offlineMode", [&] { c.setOfflineMode(!c.offlineMode()); }},
        {"language", [&] { c.setLanguage(u"de"_s); }},
        {"profession", [&] { c.setProfession(u"writer"_s); }},
        {"professionVocabularyText", [&] { c.setProfessionVocabulary({u"SOAP"_s}); }},
        {"hotkey", [&] { c.setHotkey(u"cmd_l"_s); }},
        {"micMode", [&] { c.setMicMode(u"airpods"_s); }},
    };
    for (const Case &row : cases) {
        // Looked up by name because the rows differ in type and signal. An unknown name gives
        // index -1 and an invalid property, which the next line reports together with the name.
        const QMetaProperty property = model.metaObject()->property(model.metaObject()->indexOfProperty(row.property));
        ASSERT_TRUE(property.isValid()) << row.property;
        QSignalSpy changed(&model, property.notifySignal());
        const QVariant before = property.read(&model);
        row.changeElsewhere();
        // Exactly one: a field announced by two routes for a single change would count 2 here.
        EXPECT_EQ(changed.count(), 1) << row.property;
        EXPECT_NE(property.read(&model), before) << row.property;
    }
    EXPECT_EQ(model.professionVocabularyText(), u"SOAP"_s);

    // The tray's "Switch to Personal", then Work picked on the page: stored.
    c.setDictationMode(u"work"_s);
    c.saveInBackground();
    c.setDictationMode(u"personal"_s);
    model.setDictationMode(u"work"_s);
    EXPECT_EQ(fake.stored().dictationMode, u"work"_s);
}

// A card's misspelt setting name, or a value of the wrong kind, changes nothing and is logged,
// in the build users run.
TEST_F(HomeViewModelTest, AnUnknownSettingNameIsLogged)
{
    HomeViewModel model(fake.services());
    const Config::Values before = fake.config->snapshot();
    LogTail log;
    // Both names are misspelt on purpose, one without its last "s" and one without an "i".
    // setSetting has to say no by its return value as well as in the log.
    EXPECT_FALSE(model.setSetting(u"playSound"_s, false));
    EXPECT_FALSE(model.setSetting(u"callDetecton"_s, false));
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: no setting named playSound: nothing changed"_s)) << qPrintable(log.text());
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: no setting named callDetecton: nothing changed"_s)) << qPrintable(log.text());
    EXPECT_EQ(fake.config->snapshot().playSounds, before.playSounds);
    EXPECT_EQ(fake.config->snapshot().callDetection, before.callDetection);
    // The correct name goes through the same call and succeeds, so the refusals above come from
    // the spelling and not from the value.
    EXPECT_TRUE(model.setSetting(u"callDetection"_s, false));
    EXPECT_FALSE(fake.config->callDetection());
}

TEST_F(HomeViewModelTest, TheSoundsSwitchFollowsTheSettingChangedElsewhere)
{
    HomeViewModel model(fake.services());
    // The test needs the setting on at the start; if it were off, setting it to false below would
    // be no change and no signal would come.
    ASSERT_TRUE(model.playSounds());
    QSignalSpy changed(&model, &HomeViewModel::playSoundsChanged);
    // Counted before the change, so a save begun by the model in answer to it would show as a
    // higher number.
    const quint64 writes = fake.config->writeCount();
    fake.config->setPlaySounds(false); // the recorder's own write, when a USB microphone comes
    EXPECT_FALSE(model.playSounds());
    EXPECT_EQ(changed.count(), 1);
    fake.config->setPlaySounds(false); // nothing differs now
    EXPECT_EQ(changed.count(), 1);
    // Following is not writing: only the recorder's own save touches the file.
    fake.config->flush();
    EXPECT_EQ(fake.config->writeCount(), writes);
}

TEST_F(HomeViewModelTest, MicModeIsStoredSavedAndAnnouncedByTheSetting)
{
    HomeViewModel model(fake.services());
    QStringList announced;
    // Owns the connection below: it is declared after the list the lambda fills, so it is
    // destroyed first and the lambda cannot write to a list that is gone.
    QObject context;
    QObject::connect(fake.config.get(), &Config::micModeChanged, &context,
                     [&](const QString &mode) { announced << mode; });
    model.setMicMode(u"voice"_s);
    // The whole list is compared, so a second announcement for the one assignment would fail too.
    EXPECT_EQ(announced, QStringList{u"voice"_s});
    EXPECT_EQ(fake.stored().micMode, u"voice"_s);
}

// An on-device set-up that blocks until the test lets it end.
struct FakeSetUp
{
    // Guards released and result, which the test's thread writes and the worker reads.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool result = false;
    // Atomic because the test polls it without the mutex while the worker may be counting up.
    std::atomic<int> starts{0};
    std::function<void(const QString &, double)> progress;

    // The callbacks keep a pointer to this object, so it has to outlive the worker as well as the
    // model. Tests call this before they build the model from the services.
    void install(HomeServices &services)
    {
        services.setUpOnDeviceModel = [this] {
            // Counted before the wait, so a test that sees 1 knows the worker is running and
            // cannot end until finish().
            ++starts;
            if (progress)
                progress(u"Setting up offline mode..."_s, 0.2);
            std::unique_lock lock(mutex);
            // The predicate covers a finish() that comes before the worker gets here: released is
            // already true, so the wait returns at once and does not miss the notification.
            cv.wait(lock, [this] { return released; });
            // The lock is still held during this report, so the receiver must not call back into
            // setOnDeviceProgress or finish(): the mutex is not recursive.
            if (result && progress)
                progress(u"Ready"_s, 1.0);
            return result;
        };
        services.setOnDeviceProgress = [this](std::function<void(const QString &, double)> receiver) {
            std::lock_guard lock(mutex);
            progress = std::move(receiver);
        };
        services.isOnDeviceModelDownloaded = [] { return false; };
    }
    void finish(bool ok)
    {
        std::lock_guard lock(mutex);
        result = ok;
        released = true;
        cv.notify_all();
    }
};

TEST_F(HomeViewModelTest, OfflineSetUpStartsOnceAndTurnsOfflineOnWhenLoaded)
{
    // Starts from German and translation, so that "en" and "transcribe" at the end can only come
    // from the set-up.
    fake.config->setLanguage(u"de"_s);
    fake.config->setOutputMode(u"translate"_s);
    fake.config->saveInBackground();
    FakeSetUp setUp;
    HomeServices services = fake.services();
    setUp.install(services);
    HomeViewModel model(services);

    model.setupOffline();
    // A second press while the first is running must be ignored. The count is looked at again
    // after the end, where a late second start would show.
    model.setupOffline();
    EXPECT_TRUE(model.isSettingUpOffline());
    EXPECT_EQ(model.offlineSetupStatus(), u"Setting up offline mode..."_s);
    // The 0.1 is set by setupOffline itself, before any report is taken in. The 0.2 comes from the
    // worker, so it is waited for.
    EXPECT_DOUBLE_EQ(model.offlineSetupProgress(), 0.1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return setUp.starts == 1; }));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return model.offlineSetupProgress() == 0.2; }));

    setUp.finish(true);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.isSettingUpOffline(); }));
    EXPECT_EQ(setUp.starts, 1);
    EXPECT_TRUE(model.offlineMode());
    EXPECT_EQ(model.offlineSetupStatus(), QString());
    // The progress stays at its end value after success, while the status text is cleared.
    EXPECT_DOUBLE_EQ(model.offlineSetupProgress(), 1.0);
    const Config::Values stored = fake.stored();
    EXPECT_TRUE(stored.offlineMode);
    EXPECT_EQ(stored.language, u"en"_s);
    EXPECT_EQ(stored.outputMode, u"transcribe"_s);
}

TEST_F(HomeViewModelTest, AFailedOfflineSetUpChangesNoFile)
{
    FakeSetUp setUp;
    HomeServices services = fake.services();
    setUp.install(services);
    HomeViewModel model(services);
    const QByteArray before = fake.configBytes();

    model.setupOffline();
    // May well run before the worker has begun to wait; the fake allows either order.
    setUp.finish(false);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.isSettingUpOffline(); }));
    EXPECT_FALSE(model.offlineMode());
    EXPECT_EQ(model.offlineSetupStatus(), u"Setup failed. Please try again."_s);
    EXPECT_EQ(fake.configBytes(), before);
}

TEST_F(HomeViewModelTest, ASetUpFinishingAfterTheWindowClosedStillTurnsOfflineOn)
{
    FakeSetUp setUp;
    HomeServices services = fake.services();
    setUp.install(services);
    auto model = std::make_unique<HomeViewModel>(services);
    model->setupOffline();
    // The worker has to be inside the set-up before the model goes, or the test would not cover a
    // window closed halfway through.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return setUp.starts == 1; }));
    model.reset();
    setUp.finish(true);
    // With the model gone the Config is the only place to see the result, so the completion must
    // not depend on the model being there.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return fake.config->offlineMode(); }));
    const Config::Values stored = fake.stored();
    EXPECT_TRUE(stored.offlineMode);
    EXPECT_EQ(stored.language, u"en"_s);
    EXPECT_EQ(stored.outputMode, u"transcribe"_s);
}

} // namespace
