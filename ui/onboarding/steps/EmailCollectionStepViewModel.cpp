#include "EmailCollectionStepViewModel.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "Tasks.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr int stepNumber = 10;
constexpr int nextStep = 11;

} // namespace

EmailCollectionStepViewModel::EmailCollectionStepViewModel(OnboardingState *state, const OnboardingServices &services,
                                                   QObject *parent)
    : QObject(parent), state_(state), services_(services)
{
}

QObject *EmailCollectionStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    return new EmailCollectionStepViewModel(host, services, nullptr);
}

void EmailCollectionStepViewModel::setEmail(const QString &email)
{
    if (email == email_)
        return;
    email_ = email;
    emit emailChanged();
}

QString EmailCollectionStepViewModel::acceptedAddress(const QString &typed)
{
    const QString candidate = typed.trimmed().toLower();
    for (const QChar c : candidate) {
        if (c.isSpace())
            return {};
    }
    if (candidate.count(u'@') != 1)
        return {};
    const qsizetype at = candidate.indexOf(u'@');
    const QStringView local = QStringView(candidate).left(at);
    const QStringView domain = QStringView(candidate).mid(at + 1);
    if (local.isEmpty())
        return {};
    // The domain: at least two labels between dots, none of them empty (so it neither starts
    // nor ends with a dot, nor holds two in a row).
    const QList<QStringView> labels = domain.split(u'.');
    if (labels.size() < 2)
        return {};
    for (const QStringView label : labels) {
        if (label.isEmpty())
            return {};
    }
    return candidate;
}

bool EmailCollectionStepViewModel::hasContactEmail(
    const std::function<std::optional<QString>(const QString &)> &keychainLoad)
{
    if (!keychainLoad)
        return false;
    if (!keychainLoad(u"contact_email"_s).value_or(QString()).isEmpty())
        return true;
    const QString account = keychainLoad(u"google_user_email"_s).value_or(QString());
    return !account.isEmpty() && !account.contains(u"privaterelay.appleid.com"_s);
}

bool EmailCollectionStepViewModel::keepAddress(const OnboardingServices &services, const QString &address)
{
    if (services.keychainSave)
        services.keychainSave(u"contact_email"_s, address);
    // The keyring's save reports its failure only in the log: what it holds now tells.
    const bool kept = services.keychainLoad && services.keychainLoad(u"contact_email"_s) == address;
    if (kept)
        appLog(u"[Murmo] Collected contact email"_s);
    else
        appLog(u"[Murmo] ERROR: Contact email not kept: the keyring did not store it"_s);
    if (services.backend)
        services.backend().sendContactEmail(address);
    return kept;
}

void EmailCollectionStepViewModel::submit()
{
    const QString address = acceptedAddress(email_);
    if (address.isEmpty()) {
        errorMessage_ = u"Please enter a valid email"_s;
        emit errorMessageChanged();
        return;
    }
    if (!errorMessage_.isEmpty()) {
        errorMessage_.clear();
        emit errorMessageChanged();
    }
    // The step moves on at once; the keyring and the backend take their time on a task.
    OnboardingServices services;
    services.keychainLoad = services_.keychainLoad;
    services.keychainSave = services_.keychainSave;
    services.backend = services_.backend;
    auto keep = [services = std::move(services), address] { keepAddress(services, address); };
    if (services_.runInBackground)
        services_.runInBackground(std::move(keep));
    else
        runTask(std::move(keep));
    state_->setStep(nextStep);
}

void EmailCollectionStepViewModel::skip()
{
    state_->setStep(nextStep);
}

void EmailCollectionStepViewModel::appear()
{
    QPointer<OnboardingState> state(state_);
    runTask([load = services_.keychainLoad] { return hasContactEmail(load); }, this, [state](bool known) {
        // Only while the step is still the one shown (the user may have moved on meanwhile).
        if (known && state && state->step() == stepNumber)
            state->setStep(nextStep);
    });
}
