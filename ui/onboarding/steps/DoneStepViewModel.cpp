/*
 * Reads the hotkey label and the profession's tips once, as the step is built, so a later settings
 * change does not reach them; without a config both lookups get an empty string. finish() writes
 * the markers first and calls the state last. The services are held by reference and must outlive
 * the step.
 */
#include "DoneStepViewModel.h"

#include "BackendClient.h"
#include "Config.h"
#include "HotkeyInfo.h"
#include "OnboardingMarkers.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "ProfessionData.h"
#include "RegrantView.h"

#include <QFileInfo>

#include <QVariantMap>

using namespace Qt::StringLiterals;

DoneStepViewModel::DoneStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent)
    : QObject(parent),
      state_(state),
      services_(services),
      hotkeyLabel_(HotkeyInfo(services.config ? services.config().hotkey() : QString()).label)
{
    const QList<ProfessionData::Tip> all =
        ProfessionData::forProfession(services.config ? services.config().profession() : QString()).tips;
    // Bounded both ways: five tips give the first three, two give both.
    for (qsizetype i = 0; i < all.size() && i < maxTips; ++i)
        tips_.append(QVariantMap{{u"title"_s, all[i].title}, {u"desc"_s, all[i].desc}});
}

QObject *DoneStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    return new DoneStepViewModel(host, services, nullptr);
}

void DoneStepViewModel::finish()
{
    // A first run (a new installation) has no permissions from the former name to get back:
    // the renaming prompt is for the data of an earlier run.
    if (QFileInfo::exists(onboardingStartedPath()))
        RegrantView::markDone();
    writeOnboardedFlag();
    finishOnboardingRun();
    // The task gets its own copy of the backend accessor, so it needs nothing of this step.
    if (services_.backend && services_.runInBackground)
        services_.runInBackground([backend = services_.backend] { backend().syncProfile(); });
    state_->finish();
}
