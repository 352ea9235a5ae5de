// The Writing section: which output modes each language offers, the offline switch's
// write side and its confirmations, the developer gate of the rewrite-model row.
#include "SettingsCardsFixture.h"
#include "WritingSettingsViewModel.h"

using namespace Qt::StringLiterals;

namespace {

using WritingSettingsViewModelTest = SettingsCardsFixture;

QStringList values(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(u"value"_s).toString());
    return out;
}

TEST_F(WritingSettingsViewModelTest, OutputModeRowsFollowTheLanguage)
{
    WritingSettingsViewModel writing(ports());
    const QStringList all = {u"transcribe"_s, u"translate"_s, u"transliterate"_s};
    struct Case {
        QString language;
        bool offline;
        QStringList rows;
    };
    const Case cases[] = {
        {u"auto"_s, false, all},
        {u"en"_s, false, {}},  // only "Same language" would be left: no block
        {u"es"_s, false, {u"transcribe"_s, u"translate"_s}},
        {u"pt"_s, false, {u"transcribe"_s, u"translate"_s}},
        {u"hi"_s, false, all},
        {u"ja"_s, false, all},
        {u"auto"_s, true, {}},
        {u"hi"_s, true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(values(writing.outputModeRows(c.language, c.offline, u"transcribe"_s)), c.rows)
            << c.language.toStdString() << (c.offline ? " offline" : "");

    const QVariantList rows = writing.outputModeRows(u"hi"_s, false, u"transliterate"_s);
    ASSERT_EQ(rows.size(), 3);
    const QVariantMap roman = rows[2].toMap();
    EXPECT_TRUE(roman.value(u"selected"_s).toBool());
    EXPECT_FALSE(rows[0].toMap().value(u"selected"_s).toBool());
    EXPECT_EQ(roman.value(u"subtitle"_s).toString(), u"Best for Hindi and other non-Latin scripts"_s);
    EXPECT_EQ(rows[1].toMap().value(u"example"_s).toString(), u"\"Hola, cómo estás\" \u2192 Hello, how are you"_s);
}

TEST_F(WritingSettingsViewModelTest, PickingAnOutputModeSavesAndConfirmsEvenWhenAlreadyChosen)
{
    WritingSettingsViewModel writing(ports());
    writing.selectOutputMode(u"translate"_s);
    writing.selectOutputMode(u"translate"_s);
    EXPECT_EQ(model.outputMode, u"translate"_s);
    EXPECT_EQ(model.saves, 2);
    EXPECT_EQ(toasts, (std::vector<QString>{u"Output: Translate to English"_s, u"Output: Translate to English"_s}));
}

// Each picker shows the entry in effect for what is stored, never nothing: a value the engine
// reads as another entry shows that entry, and a language the table lacks (which the services
// are asked for as it is) shows as itself. Picking maps the entry back to its stored value.
TEST_F(WritingSettingsViewModelTest, PickersShowTheEntryInEffectForAnyStoredValue)
{
    WritingSettingsViewModel writing(ports());
    struct Case {
        QString setting;
        QString stored;
        QString shown;
        int entries;
    };
    const Case cases[] = {
        {u"language"_s, u"auto"_s, u"Auto-detect"_s, 20},
        {u"language"_s, u"uk"_s, u"Ukrainian"_s, 20},
        {u"language"_s, u"klingon"_s, u"klingon"_s, 21},
        {u"smartRewriteStyle"_s, u"minimal"_s, u"Minimal"_s, 2},
        {u"smartRewriteStyle"_s, u"zz"_s, u"Full"_s, 2},
        {u"sttEngine"_s, u"stt81"_s, u"Algo 8.1"_s, 2},
        {u"sttEngine"_s, u"whisper"_s, u"Algo 8.0"_s, 2},
        {u"smartRewriteModel"_s, u"groq"_s, u"Llama 3.3"_s, 3},
        {u"smartRewriteModel"_s, u"zz"_s, u"Auto"_s, 3},
    };
    for (const Case &c : cases) {
        const QVariantMap picker = writing.picker(c.setting, c.stored);
        const QStringList labels = picker.value(u"labels"_s).toStringList();
        EXPECT_EQ(labels.size(), c.entries) << qPrintable(c.setting + u' ' + c.stored);
        EXPECT_EQ(labels.value(picker.value(u"index"_s).toInt()), c.shown) << qPrintable(c.setting + u' ' + c.stored);
    }
    // The output mode in effect is selected: an unknown one works as "Same language".
    const QVariantList rows = writing.outputModeRows(u"hi"_s, false, u"zz"_s);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].toMap().value(u"selected"_s).toBool());

    // Picking: the entry's value is stored; the entry in effect changes nothing.
    writing.choose(u"language"_s, u"klingon"_s, 2);
    EXPECT_EQ(config->language(), u"it"_s);
    writing.choose(u"smartRewriteModel"_s, u"zz"_s, 0);
    EXPECT_EQ(config->smartRewriteModel(), u"groq"_s);
    writing.choose(u"smartRewriteModel"_s, u"groq"_s, 1);
    EXPECT_EQ(config->smartRewriteModel(), u"gemini"_s);
}

TEST_F(WritingSettingsViewModelTest, OfflineSwitch)
{
    WritingSettingsViewModel writing(ports());
    EXPECT_EQ(writing.offlineSubtitle(false, false), u"Requires internet for first-time setup only"_s);

    // On: the set-up starts and the toast says so at once, before it ends.
    writing.setOfflineMode(true);
    EXPECT_EQ(model.setupsStarted, 1);
    EXPECT_EQ(model.saves, 0);
    EXPECT_EQ(toasts, std::vector<QString>{u"Setting up offline mode\u2026"_s});

    // A set-up that ends with offline mode still off failed; one that turned it on did not.
    writing.offlineSetupEnded(false);
    EXPECT_EQ(toasts.back(), u"Setup failed. Please try again."_s);
    toasts.clear();
    writing.offlineSetupEnded(true);
    EXPECT_TRUE(toasts.empty());

    // The failure's toast says what the set-up's log line says went wrong.
    const std::pair<QString, QString> causes[] = {
        {u"model download from https://models.example/ggml-small.bin failed: HTTP 404"_s,
         u"Setup failed: the model could not be downloaded (HTTP 404). Please try again."_s},
        {u"model download from https://models.example/ggml-small.bin failed: nothing received for 30 s"_s,
         u"Setup failed: the model could not be downloaded (nothing received for 30 s). Please try again."_s},
        {u"the recogniser returned no pipeline"_s, u"Setup failed: the recogniser returned no pipeline. Please try again."_s},
        {QString(), u"Setup failed. Please try again."_s},
    };
    for (const auto &[cause, toast] : causes) {
        SettingsCardPorts failing = ports();
        failing.offlineSetupFailure = [cause] { return cause; };
        WritingSettingsViewModel(failing).offlineSetupEnded(false);
        EXPECT_EQ(toasts.back(), toast) << qPrintable(cause);
    }
    toasts.clear();

    // Off: stored and saved.
    model.offlineMode = true;
    writing.setOfflineMode(false);
    EXPECT_FALSE(model.offlineMode);
    EXPECT_EQ(model.saves, 1);
    EXPECT_EQ(toasts, std::vector<QString>{u"Offline mode off"_s});
}

TEST_F(WritingSettingsViewModelTest, WithoutTheProcessorFeaturesOfflineModeCannotBeSwitched)
{
    offlineSupported = false;
    WritingSettingsViewModel writing(ports());
    EXPECT_FALSE(writing.offlineSupported());
    EXPECT_EQ(writing.offlineSubtitle(false, false), u"Needs a processor with AVX2"_s);
    writing.setOfflineMode(true);
    writing.setOfflineMode(false);
    EXPECT_EQ(model.setupsStarted, 0);
    EXPECT_EQ(model.saves, 0);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(WritingSettingsViewModelTest, RewriteModelRowIsADeveloperSetting)
{
    EXPECT_FALSE(WritingSettingsViewModel(ports()).rewriteModelRowVisible());
    SettingsCardPorts p = ports();
    p.developerOptions = true;
    EXPECT_TRUE(WritingSettingsViewModel(p).rewriteModelRowVisible());

    p.developerOptions.reset(); // absent: hidden
    EXPECT_FALSE(WritingSettingsViewModel(p).rewriteModelRowVisible());
}

TEST_F(WritingSettingsViewModelTest, PickerToastsGoThroughTheSaveCheck)
{
    WritingSettingsViewModel writing(ports());
    writing.announceRewriteStyle(u"full"_s);
    writing.announceRewriteModel(u"groq"_s);
    writing.announceEngine(u"stt81"_s);
    writing.announceLanguage(u"auto"_s);
    writing.announceSwitch(u"Voice commands"_s, false);
    EXPECT_EQ(toasts, (std::vector<QString>{u"Rewrite style: Full polish"_s, u"Rewrite model: Llama 3.3"_s, u"Algo: Algo 8.1"_s,
                                            u"Language: Auto-detect"_s, u"Voice commands off"_s}));
}

} // namespace
