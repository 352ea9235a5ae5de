#include "LanguageStepViewModel.h"

#include "Config.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "WarmFonts.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

LanguageStepViewModel::LanguageStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent)
    : QObject(parent), state_(state), services_(services), languages_(new LanguageListModel(this))
{
    if (services_.config)
        selected_ = services_.config().language();
}

QObject *LanguageStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    return new LanguageStepViewModel(host, services, nullptr);
}

void LanguageStepViewModel::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    languages_->setQuery(query);
    emit queryChanged();
}

QList<OnboardingTextSample> LanguageStepViewModel::textSamples()
{
    const QFont label = WarmFonts::warmFont(14, QFont::DemiBold);
    const QFont native = WarmFonts::warmFont(12, QFont::Medium);
    const QFont badge = WarmFonts::warmFont(12, QFont::Bold);
    QList<OnboardingTextSample> samples;
    for (const LanguageListModel::Language &language : LanguageListModel::all())
        samples.append({{label, language.label}, {native, language.native}, {badge, language.badge}});
    return samples;
}

void LanguageStepViewModel::select(const QString &id)
{
    if (id != selected_) {
        selected_ = id;
        emit selectedChanged();
    }
    if (services_.config) {
        Config &config = services_.config();
        config.setLanguage(id);
        config.setProfession(u"other"_s);
        config.setDictationMode(u"personal"_s);
        // The choice holds for this run either way; a file that did not take it is told, as the
        // step moves on at once and the next start would go back to the stored language in
        // silence. The step may be gone by the answer.
        config.saveInBackground([tell = services_.tell](bool wrote) {
            if (!wrote && tell)
                tell(u"Could not save your language"_s,
                     u"Orvella could not write its settings in ~/.murmo: the language you chose is used only "
                     u"until Orvella quits."_s);
        });
    }
    if (services_.setPreference)
        services_.setPreference(u"onboarding_picked_language"_s, true);
    // The state outlives this step's item, which goes once the step has left.
    QTimer::singleShot(moveOnDelayMs, state_, [state = QPointer<OnboardingState>(state_)] {
        if (state)
            state->setStep(4);
    });
}
