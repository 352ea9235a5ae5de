// The settings model over a Config and a vocabulary store on temporary files: what each
// assignment writes, what it leaves to others, the language and profession rules, the
// microphone notice and the offline set-up.
#include "HomeTestServices.h"
#include "HomeViewModel.h"
#include "Notifications.h"
#include "ProfessionData.h"
#include "TestEnvironment.h"

#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HomeViewModelTest : public ::testing::Test
{
protected:
    HomeTestServices fake;
};

TEST_F(HomeViewModelTest, CreatingAModelWritesNothing)
{
    // A compact file: any save would rewrite it in the pretty form.
    const QByteArray compact = Config::toJson(fake.config->snapshot()).simplified();
    TestEnvironment::writeFile(fake.config->path(), compact);
    fake.vocabulary.reset();
    fake.config = std::make_unique<Config>(fake.config->path());
    fake.vocabulary = std::make_unique<VocabularyStore>(fake.dir.filePath(u"vocabulary2.json"_s), *fake.config);
    ASSERT_EQ(fake.configBytes(), compact);

    HomeViewModel model(fake.services());
    model.reload();
    model.setCustomVocabularyText(u"only, in, the, model"_s);
    EXPECT_EQ(fake.configBytes(), compact);
    EXPECT_FALSE(QFile::exists(fake.vocabulary->filePath()));
}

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
        fake.config->setLanguage(u"auto"_s);
        fake.config->setOutputMode(c.outputBefore);
        fake.config->save();
        HomeViewModel model(fake.services());
        model.setLanguage(c.language);
        EXPECT_EQ(model.outputMode(), c.outputAfter) << c.name;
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
    ASSERT_FALSE(starter.isEmpty());
    EXPECT_EQ(model.professionVocabularyText(), starter.join(u", "_s));
    const Config::Values stored = fake.stored();
    EXPECT_EQ(stored.profession, u"lawyer"_s);
    EXPECT_EQ(stored.professionVocabulary, starter);
}

TEST(HomeViewModelParseTest, SplitsAtCommasAndEveryLineBreak)
{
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
    model.setProfessionVocabularyText(u"x\r\ny, z"_s);
    EXPECT_EQ(fake.stored().professionVocabulary, (QStringList{u"x"_s, u"y"_s, u"z"_s}));
}

TEST_F(HomeViewModelTest, ASwitchFlipWritesOnlyItsOwnSetting)
{
    HomeViewModel model(fake.services());
    // Changed elsewhere while the window is open: a word learned into the store, the
    // dictation mode from the tray menu.
    fake.vocabulary->add(u"Kubernetes"_s, {u"cube and eighties"_s}, u"learned"_s);
    fake.config->setDictationMode(u"personal"_s);
    fake.config->save();

    const bool sounds = model.playSounds();
    model.setPlaySounds(!sounds);
    const Config::Values stored = fake.stored();
    EXPECT_EQ(stored.playSounds, !sounds);
    EXPECT_TRUE(stored.customVocabulary.contains(u"Kubernetes"_s));
    EXPECT_EQ(stored.dictationMode, u"personal"_s);
    EXPECT_EQ(fake.vocabulary->entries().size(), 1);

    // The next page shown reads both.
    model.reload();
    EXPECT_EQ(model.dictationMode(), u"personal"_s);
    EXPECT_EQ(model.customVocabularyText(), u"Kubernetes"_s);
}

TEST_F(HomeViewModelTest, SettingTheCurrentValueDoesNothing)
{
    HomeViewModel model(fake.services());
    const QByteArray before = fake.configBytes();
    QSignalSpy changed(&model, &HomeViewModel::playSoundsChanged);
    model.setPlaySounds(model.playSounds());
    model.setLanguage(model.language());
    model.setProfession(model.profession());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fake.configBytes(), before);
}

TEST_F(HomeViewModelTest, HotkeyAndOfflineModeWaitForSave)
{
    HomeViewModel model(fake.services());
    model.setHotkey(u"shift_l"_s);
    EXPECT_EQ(fake.stored().hotkey, u"ctrl_l"_s);
    model.save();
    EXPECT_EQ(fake.stored().hotkey, u"shift_l"_s);

    // A reload drops a change that was never saved.
    model.setHotkey(u"cmd_l"_s);
    model.reload();
    EXPECT_EQ(model.hotkey(), u"shift_l"_s);
}

TEST_F(HomeViewModelTest, ExternalMicrophoneNoticeTurnsTheSwitchOff)
{
    HomeViewModel model(fake.services());
    ASSERT_TRUE(model.playSounds());
    QSignalSpy changed(&model, &HomeViewModel::playSoundsChanged);
    fake.config->setPlaySounds(false); // the recorder's own write
    fake.config->save();
    fake.notifications.post(Notifications::inputDeviceChanged);
    EXPECT_FALSE(model.playSounds());
    EXPECT_EQ(changed.count(), 1);
    fake.notifications.post(Notifications::inputDeviceChanged); // nothing differs now
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(HomeViewModelTest, MicModeSavesThenAnnounces)
{
    HomeViewModel model(fake.services());
    QString storedWhenPosted;
    int posts = 0;
    QObject context;
    fake.notifications.addObserver(Notifications::micModeChanged, &context, [&](const QVariant &) {
        ++posts;
        storedWhenPosted = fake.stored().micMode;
    });
    model.setMicMode(u"voice"_s);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(storedWhenPosted, u"voice"_s);
}

// An on-device set-up that blocks until the test lets it end.
struct FakeSetUp
{
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool result = false;
    std::atomic<int> starts{0};
    std::function<void(const QString &, double)> progress;

    void install(HomeServices &services)
    {
        services.setUpOnDeviceModel = [this] {
            ++starts;
            if (progress)
                progress(u"Setting up offline mode..."_s, 0.2);
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return released; });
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
    fake.config->setLanguage(u"de"_s);
    fake.config->setOutputMode(u"translate"_s);
    fake.config->save();
    FakeSetUp setUp;
    HomeServices services = fake.services();
    setUp.install(services);
    HomeViewModel model(services);

    model.setupOffline();
    model.setupOffline();
    EXPECT_TRUE(model.isSettingUpOffline());
    EXPECT_EQ(model.offlineSetupStatus(), u"Setting up offline mode..."_s);
    EXPECT_DOUBLE_EQ(model.offlineSetupProgress(), 0.1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return setUp.starts == 1; }));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return model.offlineSetupProgress() == 0.2; }));

    setUp.finish(true);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.isSettingUpOffline(); }));
    EXPECT_EQ(setUp.starts, 1);
    EXPECT_TRUE(model.offlineMode());
    EXPECT_EQ(model.offlineSetupStatus(), QString());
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
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return setUp.starts == 1; }));
    model.reset();
    setUp.finish(true);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return fake.config->offlineMode(); }));
    const Config::Values stored = fake.stored();
    EXPECT_TRUE(stored.offlineMode);
    EXPECT_EQ(stored.language, u"en"_s);
    EXPECT_EQ(stored.outputMode, u"transcribe"_s);
}

} // namespace
