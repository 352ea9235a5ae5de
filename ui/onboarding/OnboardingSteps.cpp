/*
 * Describes the onboarding flow as one table of steps, from which the QML file, its URL and the
 * steps still ahead are derived. A step number without a row gives an empty result. The header's
 * dots and back targets are kept apart from the table, so a new step that needs them is entered
 * there too.
 */
#include "OnboardingSteps.h"

#include "DoneStepViewModel.h"
#include "EmailCollectionStepViewModel.h"
#include "LanguageStepViewModel.h"
#include "LoginStepViewModel.h"
#include "MicModeStepViewModel.h"
#include "PermissionsStepViewModel.h"
#include "PracticeStepViewModel.h"
#include "UiEngine.h"
#include "VoiceProfileStepViewModel.h"
#include "WelcomeStepViewModel.h"

using namespace Qt::StringLiterals;

namespace {

// The index is the dot, so step 6 has dot 3. A list shorter than dotCount would be padded with
// zeros and give step 0 a dot.
constexpr int progressSteps[OnboardingSteps::dotCount] = {1, 2, 4, 6, 7};

} // namespace

namespace OnboardingSteps {

// One line per step. Keep the numbers: the backend's step events and the flow use them.
const QList<OnboardingStep> &entries()
{
    constexpr PageLifetime perVisit = PageLifetime::PerVisit;
    // Static, so the returned reference outlives the call. Rows must stay in ascending order,
    // because stepsAhead takes the last row's key as the run's end and returns keys in row order.
    static const QList<OnboardingStep> table{
        {0, u"steps/LoginStep.qml"_s, &LoginStepViewModel::create, perVisit},
        {1, u"steps/WelcomeStep.qml"_s, &WelcomeStepViewModel::create, perVisit},
        {2, u"steps/LanguageStep.qml"_s, &LanguageStepViewModel::create, perVisit},
        {4, u"steps/PermissionsStep.qml"_s, &PermissionsStepViewModel::create, perVisit},
        {5, u"steps/MicModeStep.qml"_s, &MicModeStepViewModel::create, perVisit},
        {6, u"steps/PracticeStep.qml"_s, &PracticeStepViewModel::create, perVisit},
        {7, u"steps/VoiceProfileStep.qml"_s, &VoiceProfileStepViewModel::create, perVisit},
        {8, u"steps/FeaturesStep.qml"_s, {}, perVisit},
        {10, u"steps/EmailCollectionStep.qml"_s, &EmailCollectionStepViewModel::create, perVisit},
        {11, u"steps/DoneStep.qml"_s, &DoneStepViewModel::create, perVisit},
    };
    return table;
}

QString qmlFile(int step)
{
    const OnboardingStep *entry = findPage(entries(), step);
    return entry ? entry->qmlFile : QString();
}

QUrl qmlUrl(int step)
{
    const QString file = qmlFile(step);
    // Without this test a missing step would give the URL of the bare folder.
    return file.isEmpty() ? QUrl() : UiEngine::qmlUrl(u"onboarding/"_s + file);
}

QList<int> stepsAhead(int step, bool voiceProfileOnly)
{
    // From step 6 a voice-profile-only run has just 7 ahead; a full run has 7, 8, 10 and 11.
    const int last = voiceProfileOnly ? 7 : entries().back().key;
    QList<int> ahead;
    for (const OnboardingStep &entry : entries()) {
        if (entry.key > step && entry.key <= last)
            ahead.append(entry.key);
    }
    return ahead;
}

QList<OnboardingTextSample> textSamples(int step)
{
    // The language step draws the languages' own names.
    return step == 2 ? LanguageStepViewModel::textSamples() : QList<OnboardingTextSample>();
}

bool hasHeader(int step, bool voiceProfileOnly)
{
    return !voiceProfileOnly && dotIndex(step) >= 0;
}

int dotIndex(int step)
{
    for (int i = 0; i < dotCount; ++i) {
        if (progressSteps[i] == step)
            return i;
    }
    return -1;
}

int backTarget(int step)
{
    // Step 5 is skipped on the way back from 6, and step 1 has a header but no target.
    switch (step) {
    case 2: return 1;
    case 4: return 2;
    case 6: return 4;
    case 7: return 6;
    default: return -1;
    }
}

} // namespace OnboardingSteps
