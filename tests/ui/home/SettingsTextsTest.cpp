// The texts table of the settings cards: labels that differ from what a picker shows, the
// Linux key names, the voice profile line.
#include "SettingsTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace SettingsTexts;

namespace {

// Checks the functions that turn stored setting values into the words the settings cards show.
// They are called directly, with no fixture and no state shared between tests, mostly from tables
// of an input and the wanted text. What recurs is the odd input: a value outside the known ones,
// an empty version, a pitch that fits no integer or a silent sound server still has to give a line
// to show.
TEST(SettingsTextsTest, HotkeyPickerOffersFnOnlyWhileItIsStored)
{
    // Key and label are joined so that one comparison covers the stored value, the text shown and
    // the order.
    auto keys = [](const QString &stored) {
        QStringList out;
        for (const auto &option : hotkeyOptions(stored))
            out.append(option.key + u'=' + option.label);
        return out;
    };
    const QStringList pcKeys = {u"ctrl_l=Left Control"_s, u"shift_l=Left Shift"_s, u"cmd_l=Left Super"_s,
                                u"option_r=Right Alt"_s};
    EXPECT_EQ(keys(u"shift_l"_s), pcKeys);
    // The stored fn is added last, after the four usual keys, so the picker has an entry for it.
    EXPECT_EQ(keys(u"fn"_s), pcKeys + QStringList{u"fn=Fn (works as Left Control)"_s});

    EXPECT_EQ(hotkeyToast(u"option_r"_s), u"Hotkey: Right Alt"_s);
    EXPECT_EQ(hotkeyToast(u"fn"_s), u"Hotkey: Fn (works as Left Control)"_s);
    EXPECT_EQ(hotkeyToast(u"f13"_s), u"Hotkey: f13"_s);
}

TEST(SettingsTextsTest, ToastsNameTheChosenValue)
{
    struct Case {
        QString got;
        QString want;
    };
    // Unknown values go two ways: terse and xx are shown as stored, while an engine such as
    // whatever reads as Algo 8.0.
    const Case cases[] = {
        {switchToast(u"Sounds"_s, true), u"Sounds on"_s},
        {switchToast(u"First-word cap"_s, false), u"First-word cap off"_s},
        {rewriteStyleToast(u"full"_s), u"Rewrite style: Full polish"_s},
        {rewriteStyleToast(u"minimal"_s), u"Rewrite style: Minimal (errors only)"_s},
        {rewriteStyleToast(u"terse"_s), u"Rewrite style: terse"_s},
        {rewriteModelToast(u"groq"_s), u"Rewrite model: Llama 3.3"_s},
        {rewriteModelToast(u"gemini"_s), u"Rewrite model: Gemini Flash"_s},
        {rewriteModelToast(u"auto"_s), u"Rewrite model: Auto"_s},
        {engineToast(u"stt81"_s), u"Algo: Algo 8.1"_s},
        {engineToast(u"stt80"_s), u"Algo: Algo 8.0"_s},
        {engineToast(u"whatever"_s), u"Algo: Algo 8.0"_s},
        {languageToast(u"auto"_s), u"Language: Auto-detect"_s},
        {languageToast(u"ca"_s), u"Language: Catalan"_s},
        {languageToast(u"xx"_s), u"Language: xx"_s},
        {outputModeToast(u"transliterate"_s), u"Output: Roman script"_s},
        {versionLine(u"1.4.0"_s), u"Orvella v1.4.0"_s},
        {versionLine({}), u"Orvella v?"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(languageNames().size(), 20);
}

TEST(SettingsTextsTest, OfflineRowStates)
{
    struct Case {
        bool supported, settingUp, on;
        OfflineState state;
        QString subtitle;
    };
    // The first row shows which check wins: offline mode is on there, but without processor
    // support the state is Unsupported.
    const Case cases[] = {
        {false, false, true, OfflineState::Unsupported, u"Needs a processor with AVX2"_s},
        {true, true, false, OfflineState::SettingUp, u"Requires internet for first-time setup only"_s},
        {true, false, true, OfflineState::On, u"Using on-device transcription"_s},
        {true, false, false, OfflineState::Off, u"Requires internet for first-time setup only"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(offlineState(c.supported, c.settingUp, c.on), c.state);
        EXPECT_EQ(offlineSubtitle(c.state), c.subtitle);
    }
}

TEST(SettingsTextsTest, VoiceProfileLineCapitalisesAndTruncates)
{
    // The pitch is cut, not rounded: 182.7 gives 182 and 99.999 gives 99. Each word gets a capital
    // and the rest of it is lower-cased, so MALE becomes Male.
    EXPECT_EQ(voiceProfileLine(u"female"_s, 182.7), u"Profile: Female \u00b7 182Hz"_s);
    EXPECT_EQ(voiceProfileLine(u"MALE"_s, 99.999), u"Profile: Male \u00b7 99Hz"_s);
    EXPECT_EQ(voiceProfileLine(u"non binary"_s, 150.0), u"Profile: Non Binary \u00b7 150Hz"_s);
    // Out of an integer's range: shown, never wrapped round.
    EXPECT_FALSE(voiceProfileLine(u"male"_s, 1e300).contains(u'-'));
    // NaN compares false with any bound, so a plain range check can let it through, and converting
    // it to an integer is undefined in C++.
    EXPECT_FALSE(voiceProfileLine(u"male"_s, std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

TEST(SettingsTextsTest, MicrophoneLines)
{
    EXPECT_EQ(microphoneName({}), u"No microphone detected"_s);
    EXPECT_EQ(microphoneName({.name = u"USB_Mic"_s}), u"USB_Mic"_s);
    // No answer from the sound server is no word on a microphone.
    EXPECT_EQ(microphoneName({.serverSilent = true}), u"Waiting for the sound server"_s);
    EXPECT_EQ(microphoneNote(false), u"Using your computer's built-in microphone."_s);
    EXPECT_TRUE(microphoneNote(true).startsWith(u"External input detected"_s));
}

} // namespace
