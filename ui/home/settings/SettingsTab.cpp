/*
 * Runs the state behind the settings page: which section is shown, its cards, the toast and the
 * signed-in flag. Choosing a section rebuilds the card list from the settingsCards() table, with
 * models obtained through the PageKeeper. Toasts arrive from cards and from failed saves, and a
 * timer hides them unless they report a failure.
 */
#include "SettingsTab.h"

#include "HomeViewModel.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsCardListModel.h"
#include "SettingsCards.h"
#include "SettingsTexts.h"
#include "Tasks.h"
#include "UiEngine.h"

using namespace Qt::StringLiterals;

// cards_ must stay declared before cardPages_, which is initialised with it.
// `services.notifications` must not be null, while `vm` may be.
SettingsTab::SettingsTab(const HomeServices &services, HomeViewModel *vm, std::optional<SettingsSection> fixedSection,
                         QObject *parent)
    : QObject(parent), services_(services), vm_(vm), fixedSection_(fixedSection),
      cards_(new SettingsCardListModel(this)), cardPages_(cards_)
{
    refreshSignedIn();
    // The settings model writes config.json in the background; a write that failed is told
    // here, after the change's own toast.
    if (vm_)
        connect(vm_, &HomeViewModel::saveFailed, this, [this] { presentToast(SettingsTexts::saveFailed); });
    services_.notifications->addObserver(Notifications::accountChanged, this, [this](const QVariant &) {
        // Skips the keyring read while another section is shown.
        if (shownSection() == SettingsSection::Account)
            refreshSignedIn();
    });
    buildCards();
}

SettingsTab::~SettingsTab() = default;

void SettingsTab::setSection(SettingsSection section)
{
    if (section == section_ || !tabbedSettingsSections().contains(section))
        return;
    section_ = section;
    emit sectionChanged();
    // With a fixed section the shown cards do not depend on section_, so there is nothing to
    // rebuild.
    if (!fixedSection_)
        buildCards();
}

QString SettingsTab::heading() const
{
    return fixedSection_ ? title(*fixedSection_) : u"Settings"_s;
}

QString SettingsTab::subtitle() const
{
    // An unset fixedSection_ compares unequal to any section, so no separate check is needed.
    if (fixedSection_ == SettingsSection::Dictionary)
        return u"Words, names and snippets it should always get right."_s;
    return {};
}

QVariantList SettingsTab::sectionOptions() const
{
    QVariantList options;
    for (SettingsSection section : tabbedSettingsSections())
        options.append(QVariant::fromValue(section));
    return options;
}

QStringList SettingsTab::sectionTitles() const
{
    QStringList titles;
    for (SettingsSection section : tabbedSettingsSections())
        titles.append(title(section));
    return titles;
}

void SettingsTab::presentToast(const QString &message)
{
    if (toastMessage_ != message) {
        toastMessage_ = message;
        emit toastMessageChanged();
    }
    setShowToast(true);
    failureShown_ = message == SettingsTexts::saveFailed;
    if (failureShown_)
        return;
    // The flag is tested when the timer fires, not when it is set. If a toast at 0 s is followed
    // by a failure at 1.5 s, the hide at 2 s leaves the failure up; a new toast at 3 s clears the
    // flag and is hidden at 5 s.
    auto hide = [this] {
        if (!failureShown_)
            setShowToast(false);
    };
    if (services_.afterDelay)
        services_.afterDelay(kToastHideMs, this, hide);
    else
        Tasks::afterDelay(kToastHideMs, this, hide);
}

void SettingsTab::refreshSignedIn()
{
    // Without a keyring function the user counts as signed out.
    const bool signedIn = services_.keychainLoad && services_.keychainLoad(u"google_refresh_token"_s).has_value();
    if (signedIn == isSignedIn_)
        return;
    isSignedIn_ = signedIn;
    emit isSignedInChanged();
}

void SettingsTab::setShowToast(bool show)
{
    if (show == showToast_)
        return;
    showToast_ = show;
    emit showToastChanged();
}

void SettingsTab::buildCards()
{
    // The old section's cards go once the view has let them go (setRows resets the list).
    const auto leaving = cardPages_.endSection();
    const SettingsSection shown = shownSection();
    QList<SettingsCardListModel::Row> rows;
    for (const SettingsCard &card : settingsCards()) {
        // The condition is evaluated on each build, so a changed profession takes effect when the
        // section is next built.
        if (card.key != shown || (card.shown && !card.shown(services_)))
            continue;
        rows.append({UiEngine::qmlUrl(card.qmlFile), cardPages_.page(card, services_, this)});
    }
    cards_->setRows(std::move(rows));
}
