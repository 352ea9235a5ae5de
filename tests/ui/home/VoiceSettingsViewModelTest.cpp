// The Voice section: the microphone row following the recorder's notice, and the voice
// isolation card's profile states.
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsCardsFixture.h"
#include "VoiceProfile.h"
#include "VoiceSettingsViewModel.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Tests the view model behind the voice isolation card and the microphone row, with the fixture's
// model, config, ports and toasts around it. Profile tests write, damage or remove a file in the
// fixture's folder, then build the view model or have it read again through refreshProfile or the
// end of a recording. The microphone row keeps the last answer of its port and asks again on
// inputDeviceChanged, so a changed device shows after that notice is posted.
class VoiceSettingsViewModelTest : public SettingsCardsFixture {
protected:
    QString profilePath() const { return dir + u"/voice_profile.json"_s; }
    void writeProfile(const QString &gender, double pitch)
    {
        VoiceProfileData profile;
        profile.gender = gender;
        profile.pitchMedian = pitch;
        profile.accent = u"American English"_s;
        TestEnvironment::writeFile(profilePath(), profile.toJson());
    }
};

TEST_F(VoiceSettingsViewModelTest, ProfileStates)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> file;  // none: no file
        bool exists;
        QString line;
        QString subtitle;
    };
    VoiceProfileData female;
    female.gender = u"female"_s;
    female.pitchMedian = 182.7;
    female.accent = u"American English"_s;
    const Case cases[] = {
        {"valid", female.toJson(), true, u"Profile: Female \u00b7 182Hz"_s, u"Keep only your voice in recordings"_s},
        {"corrupt", QByteArray("{\"gender\": \"fem"), true, {}, u"Keep only your voice in recordings"_s},
        {"empty", QByteArray(), true, {}, u"Keep only your voice in recordings"_s},
        {"missing", std::nullopt, false, {}, u"Set up voice profile first"_s},
    };
    for (const Case &c : cases) {
        // Removed on each pass, or the missing case would find the file left by the one before.
        QFile::remove(profilePath());
        if (c.file)
            TestEnvironment::writeFile(profilePath(), *c.file);
        VoiceSettingsViewModel voice(ports());
        EXPECT_EQ(voice.profileExists(), c.exists) << c.name;
        EXPECT_EQ(voice.profileLine(), c.line) << c.name;
        // Readable goes with having a line: the corrupt and empty files exist but give none.
        EXPECT_EQ(voice.profileReadable(), !c.line.isEmpty()) << c.name;
        EXPECT_EQ(voice.isolationSubtitle(), c.subtitle) << c.name;
        // A file that exists, readable or not, lets the switch be used.
        EXPECT_EQ(voice.isolationSwitchEnabled(false), c.exists) << c.name;
    }
}

TEST_F(VoiceSettingsViewModelTest, IsolationNeedsAProfileOnlyToTurnOn)
{
    VoiceSettingsViewModel voice(ports());
    voice.setVoiceIsolation(true);
    EXPECT_FALSE(model.voiceIsolation);
    // No save was made, which tells a refusal from storing the same false again.
    EXPECT_EQ(model.saves, 0);

    writeProfile(u"male"_s, 120);
    // The view model was built while there was no file, so it has to be told to look again.
    voice.refreshProfile();
    voice.setVoiceIsolation(true);
    EXPECT_TRUE(model.voiceIsolation);
    EXPECT_EQ(model.saves, 1);

    // The profile is deleted while isolation is on: the switch still turns it off.
    QFile::remove(profilePath());
    voice.refreshProfile();
    EXPECT_FALSE(voice.profileExists());
    // The argument is the switch's present state: with no profile, true leaves it usable and
    // false, as in the missing case above, does not.
    EXPECT_TRUE(voice.isolationSwitchEnabled(true));
    voice.setVoiceIsolation(false);
    EXPECT_FALSE(model.voiceIsolation);
    EXPECT_EQ(model.saves, 2);
    voice.announceIsolation(false);
    // One toast after three calls of setVoiceIsolation: the text comes from announceIsolation
    // alone.
    EXPECT_EQ(toasts, std::vector<QString>{u"Voice isolation off"_s});
}

TEST_F(VoiceSettingsViewModelTest, AFinishedRecordingIsReadAgain)
{
    std::function<void()> finish;
    int opens = 0;
    SettingsCardPorts p = ports();
    // Keeps the callback instead of opening a window, so the test chooses when the recording ends.
    p.openVoiceProfileSetup = [&](std::function<void()> finished) {
        ++opens;
        finish = std::move(finished);
    };
    VoiceSettingsViewModel voice(p);
    voice.openVoiceProfileSetup();
    ASSERT_EQ(opens, 1);

    // What the recording does: the file, and isolation turned on in Config.
    writeProfile(u"female"_s, 201.2);
    config->setVoiceIsolation(true);
    finish();
    EXPECT_EQ(voice.profileLine(), u"Profile: Female \u00b7 201Hz"_s);
    EXPECT_TRUE(settings->voiceIsolation());  // the switch shows what the recording stored

    // A run that ends after the card is gone does nothing.
    voice.openVoiceProfileSetup();
    // Declared outside the block so that the callback outlives the view model it was made for.
    auto orphan = finish;
    {
        VoiceSettingsViewModel gone(p);
        gone.openVoiceProfileSetup();
        orphan = finish;
    }
    // The check is that this call returns without using the destroyed view model.
    orphan();
}

TEST_F(VoiceSettingsViewModelTest, MicrophoneRowFollowsTheRecorder)
{
    int reads = 0;
    SettingsCardPorts p = ports();
    p.inputDevice = [&] {
        ++reads;
        return device;
    };
    VoiceSettingsViewModel voice(p);
    EXPECT_EQ(voice.deviceLine(), u"No microphone detected"_s);
    EXPECT_EQ(voice.deviceNote(), QString()) << "no microphone is no built-in one";
    EXPECT_FALSE(voice.externalInput());

    (void)voice.deviceLine();
    (void)voice.deviceNote();
    EXPECT_EQ(reads, 1);  // reading the lines asks nobody

    device = {u"USB_Mic"_s, true};
    notifications.post(Notifications::inputDeviceChanged);
    // Counted before any line is read again, so the second read was made by the notice itself.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(voice.deviceLine(), u"USB_Mic"_s);
    EXPECT_TRUE(voice.externalInput());
    EXPECT_TRUE(voice.deviceNote().startsWith(u"External input detected"_s));

    device = {u"Built-in Audio"_s, false};
    notifications.post(Notifications::inputDeviceChanged);
    EXPECT_EQ(voice.deviceNote(), u"Using your computer's built-in microphone."_s);
}

} // namespace
