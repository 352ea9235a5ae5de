// The language step: the search over the 19 languages, the list's row changes, and a choice
// stored and followed by step 4.
#include "Config.h"
#include "LanguageStepViewModel.h"
#include "OnboardingState.h"
#include "OnboardingTestBackend.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the labels in the order matching() returns them. The filter test below also takes its
// expected rows from here, so the table test has to pin the matching itself.
QStringList labels(const QString &query)
{
    QStringList out;
    for (const auto &language : LanguageListModel::matching(query))
        out.append(language.label);
    return out;
}

TEST(LanguageListModelTest, MatchesTheEnglishOrOwnNameTrimmedAndLowerCased)
{
    // A hit may lie in the middle of either name: "en" finds French by its English name and
    // Swedish by its own, Svenska. The expected order is the list's own, not alphabetical.
    const struct { QString query; QStringList shown; } rows[] = {
        {u"en"_s, {u"English"_s, u"French"_s, u"Swedish"_s}},
        {u"es"_s, {u"Spanish"_s, u"Portuguese"_s, u"Japanese"_s, u"Chinese"_s}},
        {u"中"_s, {u"Chinese"_s}},
        {u"zh"_s, {}}, // codes are not searched
        {u"  EN\t"_s, {u"English"_s, u"French"_s, u"Swedish"_s}},
        {u"EN\n"_s, {}}, // a line end is not trimmed
    };
    for (const auto &row : rows)
        EXPECT_EQ(labels(row.query), row.shown) << qPrintable(row.query);
    // A null query and one of spaces alone both filter nothing, so the whole list stays.
    EXPECT_EQ(LanguageListModel::matching({}).size(), 19);
    EXPECT_EQ(LanguageListModel::matching(u"   "_s).size(), 19);
}

TEST(LanguageListModelTest, AFilterRemovesAndInsertsRowsNeverResets)
{
    LanguageListModel model(nullptr);
    // Checks the model's signals and indexes during each change below; in Fatal mode an
    // inconsistency aborts the run instead of failing one expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The order matters: going from "en" to "es" must take out English, French and Swedish and put
    // in Spanish, Portuguese, Japanese and Chinese, "zh" empties the list, and the empty query
    // brings all 19 back.
    for (const QString &query : {u"e"_s, u"en"_s, u"es"_s, u"zh"_s, u""_s}) {
        model.setQuery(query);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.data(model.index(row), LanguageListModel::LabelRole).toString());
        EXPECT_EQ(shown, labels(query)) << qPrintable(query);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(removed.count(), 0);
    EXPECT_GT(inserted.count(), 0);
}

TEST(LanguageStepViewModelTest, AChoiceIsStoredAtOnceAndStepFourFollows)
{
    OnboardingTestBackend backend;
    OnboardingServices services = backend.services();
    // Declared before the model, so it outlives the callback that holds it by reference.
    QMap<QString, bool> preferences;
    services.setPreference = [&](const QString &key, bool value) { preferences.insert(key, value); };
    Config::shared().setLanguage(u"auto"_s);
    // Differs from the "personal" expected below, so that check passes only if the choice itself
    // wrote the mode.
    Config::shared().setDictationMode(u"work"_s);
    OnboardingState state({});
    state.setStep(2);
    LanguageStepViewModel model(&state, services);
    EXPECT_EQ(model.selected(), u"auto"_s); // the language in effect

    model.select(u"de"_s);
    // No wait stands between the two calls, so the second choice replaces the first before the
    // step has moved.
    model.select(u"fr"_s); // a second tap within the pause
    EXPECT_EQ(model.selected(), u"fr"_s);
    EXPECT_EQ(Config::shared().language(), u"fr"_s);
    EXPECT_EQ(Config::shared().profession(), u"other"_s);
    EXPECT_EQ(Config::shared().dictationMode(), u"personal"_s);
    EXPECT_TRUE(preferences.value(u"onboarding_picked_language"_s));
    ASSERT_TRUE(Config::shared().flush());   // saved in the background
    const QByteArray file = TestEnvironment::readFile(TestEnvironment::home() + u"/.murmo/config.json"_s);
    EXPECT_TRUE(file.contains("\"language\": \"fr\"")) << file.constData();
    EXPECT_EQ(state.step(), 2); // not yet
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return state.step() == 4; }));
    EXPECT_FALSE(state.movingBack());
    // Checked again after the move: the first tap's "de" must not come back late.
    EXPECT_EQ(Config::shared().language(), u"fr"_s);

    model.setQuery(u"zh"_s);
    EXPECT_TRUE(model.noMatch());
    model.setQuery(u"  EN\t"_s);
    EXPECT_FALSE(model.noMatch());
    EXPECT_EQ(model.languages()->rowCount(), 3);
}

// A choice the settings file does not take holds for this run and is told: the step moves on
// as ever, and the next start would ask again without a word.
TEST(LanguageStepViewModelTest, AChoiceThatWasNotSavedIsToldAndKeptForTheRun)
{
    OnboardingTestBackend backend;
    OnboardingServices services = backend.services();
    QStringList told;
    services.tell = [&](const QString &summary, const QString &body) { told << summary << body; };
    Config::shared().setLanguage(u"auto"_s);
    Config::shared().saveInBackground();
    // Puts "auto" on disk while the folder can still be written, so the save that fails below is
    // the one for the choice.
    ASSERT_TRUE(Config::shared().flush());
    OnboardingState state({});
    state.setStep(2);
    {
        LanguageStepViewModel model(&state, services);
        // Declared after the model and in the inner block, so the folder is released before the
        // model goes and before the last flush, which must succeed.
        TestEnvironment::BlockedDataFolder blocked;
        ASSERT_TRUE(blocked.blocked());
        model.select(u"de"_s);
        // Waits for both, as the message and the move may come in either order.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty() && state.step() == 4; }));
    }
    EXPECT_EQ(Config::shared().language(), u"de"_s);
    // Each call to tell adds two strings, so equality also proves the user was told exactly once.
    EXPECT_EQ(told, (QStringList{u"Could not save your language"_s,
                                 u"Orvella could not write its settings in ~/.murmo: the language you chose is used "
                                 u"only until Orvella quits."_s}));
    // The configuration is shared by the whole process; the next test must not start with "de".
    Config::shared().setLanguage(u"auto"_s);
    Config::shared().saveInBackground();
    ASSERT_TRUE(Config::shared().flush());
}

} // namespace
