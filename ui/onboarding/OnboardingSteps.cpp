#include "OnboardingSteps.h"

#include "DoneStepModel.h"
#include "EmailCollectionStepModel.h"
#include "LanguageStepModel.h"
#include "LoginStepModel.h"
#include "MicModeStepViewModel.h"
#include "PermissionsStepViewModel.h"
#include "PracticeStepViewModel.h"
#include "UiEngine.h"
#include "VoiceProfileStepViewModel.h"
#include "WelcomeStepModel.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct StepEntry
{
    int step;
    const char16_t *qmlFile;
    OnboardingStepFactory makeModel; // null: the step has no view model
    OnboardingTextSamples textSamples = nullptr;
};

// One line per step. Keep the numbers: the backend's step events and the flow use them.
const StepEntry steps[] = {
    {0, u"steps/LoginStep.qml", &LoginStepModel::create},
    {1, u"steps/WelcomeStep.qml", &WelcomeStepModel::create},
    {2, u"steps/LanguageStep.qml", &LanguageStepModel::create, &LanguageStepModel::textSamples},
    {4, u"steps/PermissionsStep.qml", &PermissionsStepViewModel::create},
    {5, u"steps/MicModeStep.qml", &MicModeStepViewModel::create},
    {6, u"steps/PracticeStep.qml", &PracticeStepViewModel::create},
    {7, u"steps/VoiceProfileStep.qml", &VoiceProfileStepViewModel::create},
    {8, u"steps/FeaturesStep.qml", nullptr},
    {10, u"steps/EmailCollectionStep.qml", &EmailCollectionStepModel::create},
    {11, u"steps/DoneStep.qml", &DoneStepModel::create},
};

const StepEntry *find(int step)
{
    for (const StepEntry &entry : steps) {
        if (entry.step == step)
            return &entry;
    }
    return nullptr;
}

constexpr int progressSteps[OnboardingSteps::dotCount] = {1, 2, 4, 6, 7};

} // namespace

namespace OnboardingSteps {

QString qmlFile(int step)
{
    const StepEntry *entry = find(step);
    return entry ? QString::fromUtf16(entry->qmlFile) : QString();
}

QUrl qmlUrl(int step)
{
    const QString file = qmlFile(step);
    return file.isEmpty() ? QUrl() : UiEngine::qmlUrl(u"onboarding/"_s + file);
}

QList<int> stepsAhead(int step, bool voiceProfileOnly)
{
    const int last = voiceProfileOnly ? 7 : steps[std::size(steps) - 1].step;
    QList<int> ahead;
    for (const StepEntry &entry : steps) {
        if (entry.step > step && entry.step <= last)
            ahead.append(entry.step);
    }
    return ahead;
}

QList<OnboardingTextSample> textSamples(int step)
{
    const StepEntry *entry = find(step);
    return entry && entry->textSamples ? entry->textSamples() : QList<OnboardingTextSample>();
}

QObject *createModel(int step, const OnboardingStepContext &context)
{
    const StepEntry *entry = find(step);
    return entry && entry->makeModel ? entry->makeModel(context) : nullptr;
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
    switch (step) {
    case 2: return 1;
    case 4: return 2;
    case 6: return 4;
    case 7: return 6;
    default: return -1;
    }
}

} // namespace OnboardingSteps
