/*
 * Turns stored writing settings into picker and output-mode rows, and turns the user's picks back
 * into calls on ports_. Both directions of a picker go through pickerFor, so the index QML shows
 * and the index it sends back refer to the same table. A pick flows from choose to setSetting to
 * the port without a toast; the announce methods confirm separately. Output modes and switching
 * offline mode off do both in one call. Apart from the ports, the model holds only two flags fixed
 * at construction.
 */
#include "WritingSettingsViewModel.h"

#include "SettingsTexts.h"

#include <QVariantMap>

#include <optional>

using namespace Qt::StringLiterals;

WritingSettingsViewModel::WritingSettingsViewModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    // Needs no null test only if withAbsentMembers has left a callable here, so ports_ must go
    // through it before this body runs.
    offlineSupported_ = ports_.offlineSupported();
    rewriteModelRowVisible_ = ports_.developerOptions.value_or(false);
}

namespace {

// The one place that maps a setting's name to its picker. A picker setting has to be added here to
// work in both picker() and choose(); a name not listed gives nullopt, which both treat as having
// no entries.
std::optional<SettingsTexts::Picker> pickerFor(const QString &setting, const QString &stored)
{
    if (setting == u"language")
        return SettingsTexts::languagePicker(stored);
    if (setting == u"smartRewriteStyle")
        return SettingsTexts::rewriteStylePicker(stored);
    if (setting == u"sttEngine")
        return SettingsTexts::enginePicker(stored);
    if (setting == u"smartRewriteModel")
        return SettingsTexts::rewriteModelPicker(stored);
    return std::nullopt;
}

} // namespace

QVariantMap WritingSettingsViewModel::picker(const QString &setting, const QString &stored) const
{
    const std::optional<SettingsTexts::Picker> picker = pickerFor(setting, stored);
    // An unknown name still yields both keys, with no labels and index -1, so a binding can read
    // them without checking first.
    if (!picker)
        return {{u"labels"_s, QStringList()}, {u"index"_s, -1}};
    return {{u"labels"_s, picker->labels}, {u"index"_s, picker->index}};
}

void WritingSettingsViewModel::choose(const QString &setting, const QString &stored, int index)
{
    const std::optional<SettingsTexts::Picker> picker = pickerFor(setting, stored);
    // The index comes from QML and must be checked before at(), which requires a valid position.
    // With three values, -1 and 3 are dropped, and so is the index already in effect, which avoids
    // a needless write.
    if (!picker || index < 0 || index >= picker->values.size() || index == picker->index)
        return;
    setSetting(setting, picker->values.at(index));
}

QVariantList WritingSettingsViewModel::outputModeRows(const QString &language, bool offlineMode, const QString &outputMode) const
{
    QVariantList rows;
    if (!SettingsTexts::outputModeBlockVisible(language, offlineMode))
        return rows;
    for (const auto &mode : SettingsTexts::offeredOutputModes(language, offlineMode)) {
        // The stored mode passes through outputModeInEffect before the comparison, so the selected
        // row follows the mode that applies rather than the raw stored text.
        rows.append(QVariantMap{{u"value"_s, mode.value},
                                {u"title"_s, mode.title},
                                {u"example"_s, mode.example},
                                {u"subtitle"_s, mode.subtitle},
                                {u"selected"_s, mode.value == SettingsTexts::outputModeInEffect(outputMode)}});
    }
    return rows;
}

void WritingSettingsViewModel::selectOutputMode(const QString &value)
{
    if (ports_.setOutputMode)
        ports_.setOutputMode(value);
    confirmChange(ports_, SettingsTexts::outputModeToast(value));
}

void WritingSettingsViewModel::setSetting(const QString &setting, const QVariant &value)
{
    // Shows no toast and does not call save, unlike selectOutputMode, which confirms by itself.
    if (ports_.setSetting)
        ports_.setSetting(setting, value);
}

void WritingSettingsViewModel::announceSwitch(const QString &shortName, bool on)
{
    confirmChange(ports_, SettingsTexts::switchToast(shortName, on));
}

void WritingSettingsViewModel::announceLanguage(const QString &code)
{
    confirmChange(ports_, SettingsTexts::languageToast(code));
}

void WritingSettingsViewModel::announceRewriteStyle(const QString &value)
{
    confirmChange(ports_, SettingsTexts::rewriteStyleToast(value));
}

void WritingSettingsViewModel::announceRewriteModel(const QString &value)
{
    confirmChange(ports_, SettingsTexts::rewriteModelToast(value));
}

void WritingSettingsViewModel::announceEngine(const QString &value)
{
    confirmChange(ports_, SettingsTexts::engineToast(value));
}

QString WritingSettingsViewModel::offlineSubtitle(bool settingUp, bool offlineMode) const
{
    return SettingsTexts::offlineSubtitle(SettingsTexts::offlineState(offlineSupported_, settingUp, offlineMode));
}

void WritingSettingsViewModel::setOfflineMode(bool on)
{
    if (!offlineSupported_)
        return;
    if (on) {
        if (ports_.startOfflineSetup)
            ports_.startOfflineSetup();
        if (ports_.presentToast)
            ports_.presentToast(SettingsTexts::offlineSettingUpToast);
        // Returning here keeps the switch-on path away from the setter and save below; the outcome
        // arrives later through offlineSetupEnded.
        return;
    }
    if (ports_.setOfflineMode)
        ports_.setOfflineMode(false);
    if (ports_.save)
        ports_.save();
    if (ports_.presentToast)
        ports_.presentToast(SettingsTexts::offlineOffToast);
}

void WritingSettingsViewModel::offlineSetupEnded(bool offlineMode)
{
    // Stays silent when the mode ended up on. Otherwise the failure port supplies the reason for
    // the toast, or an empty string when that port is not set.
    if (!offlineMode && ports_.presentToast)
        ports_.presentToast(SettingsTexts::offlineFailedToastFor(ports_.offlineSetupFailure ? ports_.offlineSetupFailure()
                                                                                            : QString()));
}
