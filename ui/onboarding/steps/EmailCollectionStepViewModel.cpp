#include "EmailCollectionStepViewModel.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"

using namespace Qt::StringLiterals;

namespace {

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

bool EmailCollectionStepViewModel::hasContactEmail(const OnboardingServices &services)
{
    if (!services.keychainLoad)
        return false;
    if (!services.keychainLoad(u"contact_email"_s).value_or(QString()).isEmpty())
        return true;
    const QString account = services.keychainLoad(u"google_user_email"_s).value_or(QString());
    return !account.isEmpty() && !account.contains(u"privaterelay.appleid.com"_s);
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
    if (services_.keychainSave)
        services_.keychainSave(u"contact_email"_s, address);
    appLog(u"[Murmo] Collected contact email"_s);
    if (services_.backend && services_.runInBackground)
        services_.runInBackground([backend = services_.backend, address] { backend().sendContactEmail(address); });
    state_->setStep(nextStep);
}

void EmailCollectionStepViewModel::skip()
{
    state_->setStep(nextStep);
}

void EmailCollectionStepViewModel::appear()
{
    if (hasContactEmail(services_))
        state_->setStep(nextStep);
}
