#pragma once

#include "HomeServices.h"
#include "HomeViewModel.h"
#include "PageKeeper.h"
#include "SettingsCardListModel.h"
#include "SettingsCards.h"
#include "SettingsSection.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The settings page's own state: the chosen section, the toast and the signed-in flag. The
// window makes one each time the Settings tab (no fixed section) or the Dictionary tab (fixed
// to Dictionary) is selected and drops it with the page, so the page starts on General with
// no toast. Every card receives this object as `page` (see SettingsCards.h).
//
// Toast: presentToast(text) shows the text at once and hides the toast 2.0 s after that call;
// nothing cancels an earlier hide, so a second toast within 2.0 s goes with the first one's
// hide. A failed write's toast ("Couldn't save settings") is the exception: it stays until the
// next toast, as the other pages' failures stay until the next change (two seconds are easily
// missed, and the change shown is not saved). The view animates the change (0.2 s in, 0.3 s out).
//
// Signed in: read from the keyring ("google_refresh_token" present, any value) when the page
// is made, and on each "MurmoAccountChanged" while the Account section is shown.
// Main thread only.
class SettingsTab final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for its Settings and Dictionary tabs")
    Q_PROPERTY(HomeViewModel *vm READ vm CONSTANT)
    Q_PROPERTY(bool hasFixedSection READ hasFixedSection CONSTANT)
    // The section chosen with the section tabs (General at first); never read with a fixed section.
    Q_PROPERTY(SettingsSections::SettingsSection section READ section WRITE setSection NOTIFY sectionChanged)
    // The fixed section, else `section`.
    Q_PROPERTY(SettingsSections::SettingsSection shownSection READ shownSection NOTIFY sectionChanged)
    // "Settings", or the fixed section's title; a subtitle only for Dictionary.
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    // The section tabs: General, Writing, Voice, Account (their values and titles).
    Q_PROPERTY(QVariantList sectionOptions READ sectionOptions CONSTANT)
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles CONSTANT)
    Q_PROPERTY(SettingsCardListModel *cards READ cards CONSTANT)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastMessageChanged)
    Q_PROPERTY(bool showToast READ showToast NOTIFY showToastChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)

public:
    static constexpr int kToastHideMs = 2000;

    // `services.keychainLoad`, `notifications` and `afterDelay` are used; `vm` is the window's
    // settings model.
    SettingsTab(const HomeServices &services, HomeViewModel *vm, std::optional<SettingsSection> fixedSection,
                QObject *parent = nullptr);
    ~SettingsTab() override;

    HomeViewModel *vm() const { return vm_; }
    const HomeServices &services() const { return services_; }
    bool hasFixedSection() const { return fixedSection_.has_value(); }
    std::optional<SettingsSection> fixedSection() const { return fixedSection_; }
    SettingsSection section() const { return section_; }
    // Only the four tabbed sections can be chosen; another value is ignored.
    void setSection(SettingsSection section);
    SettingsSection shownSection() const { return fixedSection_.value_or(section_); }
    QString heading() const;
    QString subtitle() const;
    QVariantList sectionOptions() const;
    QStringList sectionTitles() const;
    SettingsCardListModel *cards() const { return cards_; }
    QString toastMessage() const { return toastMessage_; }
    bool showToast() const { return showToast_; }
    bool isSignedIn() const { return isSignedIn_; }

    Q_INVOKABLE void presentToast(const QString &message);
    Q_INVOKABLE void refreshSignedIn();

signals:
    void sectionChanged();
    void toastMessageChanged();
    void showToastChanged();
    void isSignedInChanged();

private:
    void buildCards();
    void setShowToast(bool show);

    const HomeServices services_;
    HomeViewModel *const vm_;
    const std::optional<SettingsSection> fixedSection_;
    SettingsSection section_ = SettingsSection::General;
    SettingsCardListModel *cards_;
    PageKeeper<SettingsCard> cardPages_; // the cards' models are the list's children
    QString toastMessage_;
    bool showToast_ = false;
    bool failureShown_ = false;   // the toast tells a failed write: no hide takes it away
    bool isSignedIn_ = false;
};
