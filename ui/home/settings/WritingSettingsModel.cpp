/*
 * Builds the data the writing settings cards show and carries their changes out through the
 * callbacks in ports_. List and row methods derive everything from SettingsTexts and the arguments
 * on each call, so the only state kept is the ports and two flags read once in the constructor.
 * The announce methods store nothing: they pass a toast text to confirmChange. Offline mode is the
 * asymmetric case, since switching on only starts a set-up whose end is reported back through
 * offlineSetupEnded.
 */
#include "WritingSettingsModel.h"

#include "SettingsTexts.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

WritingSettingsModel::WritingSettingsModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    // Called without a null test, unlike the other ports, so offlineSupported must be callable
    // once withAbsentMembers has run. The answer is kept and later gates setOfflineMode.
    offlineSupported_ = ports_.offlineSupported();
    rewriteModelRowVisible_ = ports_.developerOptions.value_or(false);
}

QStringList WritingSettingsModel::languageNames() const
{
    QStringList names;
    for (const auto &entry : SettingsTexts::languageNames())
        names.append(entry.name);
    return names;
}

QStringList WritingSettingsModel::languageCodes() const
{
    // Walks the same list in the same order as languageNames(), so position i in one result
    // belongs to position i in the other.
    QStringList codes;
    for (const auto &entry : SettingsTexts::languageNames())
        codes.append(entry.code);
    return codes;
}

int WritingSettingsModel::languageIndex(const QString &code) const
{
    // Gives -1 for a code that is not in the list; callers must allow for that.
    return int(languageCodes().indexOf(code));
}

QVariantList WritingSettingsModel::outputModeRows(const QString &language, bool offlineMode, const QString &outputMode) const
{
    QVariantList rows;
    if (!SettingsTexts::outputModeBlockVisible(language, offlineMode))
        return rows;
    for (const auto &mode : SettingsTexts::offeredOutputModes(language, offlineMode)) {
        // Compares with outputMode exactly as passed, so a value that matches no offered mode
        // leaves every row unselected.
        rows.append(QVariantMap{{u"value"_s, mode.value},
                                {u"title"_s, mode.title},
                                {u"example"_s, mode.example},
                                {u"subtitle"_s, mode.subtitle},
                                {u"selected"_s, mode.value == outputMode}});
    }
    return rows;
}

void WritingSettingsModel::selectOutputMode(const QString &value)
{
    if (ports_.setOutputMode)
        ports_.setOutputMode(value);
    confirmChange(ports_, SettingsTexts::outputModeToast(value));
}

void WritingSettingsModel::announceSwitch(const QString &shortName, bool on)
{
    confirmChange(ports_, SettingsTexts::switchToast(shortName, on));
}

void WritingSettingsModel::announceLanguage(const QString &code)
{
    confirmChange(ports_, SettingsTexts::languageToast(code));
}

void WritingSettingsModel::announceRewriteStyle(const QString &value)
{
    confirmChange(ports_, SettingsTexts::rewriteStyleToast(value));
}

void WritingSettingsModel::announceRewriteModel(const QString &value)
{
    confirmChange(ports_, SettingsTexts::rewriteModelToast(value));
}

void WritingSettingsModel::announceEngine(const QString &value)
{
    confirmChange(ports_, SettingsTexts::engineToast(value));
}

QString WritingSettingsModel::offlineSubtitle(bool settingUp, bool offlineMode) const
{
    return SettingsTexts::offlineSubtitle(SettingsTexts::offlineState(offlineSupported_, settingUp, offlineMode));
}

void WritingSettingsModel::setOfflineMode(bool on)
{
    if (!offlineSupported_)
        return;
    if (on) {
        if (ports_.startOfflineSetup)
            ports_.startOfflineSetup();
        if (ports_.presentToast)
            ports_.presentToast(SettingsTexts::offlineSettingUpToast);
        // Leaves before the setter and save below: at this point the set-up has only been asked
        // for, so the mode is not written here.
        return;
    }
    if (ports_.setOfflineMode)
        ports_.setOfflineMode(false);
    if (ports_.save)
        ports_.save();
    if (ports_.presentToast)
        ports_.presentToast(SettingsTexts::offlineOffToast);
}

void WritingSettingsModel::offlineSetupEnded(bool offlineMode)
{
    if (!offlineMode && ports_.presentToast)
        ports_.presentToast(SettingsTexts::offlineFailedToast);
}
