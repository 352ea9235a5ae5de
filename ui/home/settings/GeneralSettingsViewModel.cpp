#include "GeneralSettingsViewModel.h"

#include "Config.h"
#include "DataFolder.h"
#include "SettingsTexts.h"



GeneralSettingsViewModel::GeneralSettingsViewModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    shownHotkey_ = ports_.hotkey ? ports_.hotkey() : ports_.config->hotkey();
    callDetectionOn_ = ports_.config->callDetection();
    calendarDetectionOn_ = ports_.config->calendarMeetingDetection();
    autoStartOn_ = ports_.config->autoStartCalendarMeetings();
}

QStringList GeneralSettingsViewModel::hotkeyLabels() const
{
    QStringList labels;
    for (const auto &option : SettingsTexts::hotkeyOptions(shownHotkey_))
        labels.append(option.label);
    return labels;
}

int GeneralSettingsViewModel::hotkeyIndex() const
{
    const auto options = SettingsTexts::hotkeyOptions(shownHotkey_);
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].key == shownHotkey_)
            return int(i);
    return -1;
}

void GeneralSettingsViewModel::chooseHotkey(int index)
{
    const auto options = SettingsTexts::hotkeyOptions(shownHotkey_);
    if (index < 0 || index >= options.size())
        return;
    const QString key = options[index].key;
    const QString stored = ports_.hotkey ? ports_.hotkey() : shownHotkey_;
    if (key == stored)
        return;
    if (ports_.setHotkey)
        ports_.setHotkey(key);
    if (ports_.save)
        ports_.save();
    if (ports_.presentToast)
        ports_.presentToast(SettingsTexts::hotkeyToast(key));
    shownHotkey_ = key;
    emit hotkeyChanged();
}

void GeneralSettingsViewModel::announceSwitch(const QString &shortName, bool on)
{
    confirmChange(ports_, SettingsTexts::switchToast(shortName, on));
}

void GeneralSettingsViewModel::setSetting(const QString &setting, const QVariant &value)
{
    if (ports_.setSetting)
        ports_.setSetting(setting, value);
}

void GeneralSettingsViewModel::setCallDetection(bool on)
{
    if (on == callDetectionOn_)
        return;
    callDetectionOn_ = on;
    setSetting(QStringLiteral("callDetection"), on);
    emit meetingsChanged();
}

void GeneralSettingsViewModel::setCalendarDetection(bool on)
{
    if (on == calendarDetectionOn_)
        return;
    calendarDetectionOn_ = on;
    setSetting(QStringLiteral("calendarMeetingDetection"), on);
    emit meetingsChanged();
}

void GeneralSettingsViewModel::setAutoStart(bool on)
{
    if (on == autoStartOn_)
        return;
    autoStartOn_ = on;
    setSetting(QStringLiteral("autoStartCalendarMeetings"), on);
    emit meetingsChanged();
}

void GeneralSettingsViewModel::openCalendarsFolder()
{
    if (ports_.calendarsFolder.isEmpty())
        return;
    // Made like the data folder itself: private (0700), parents included.
    DataFolder::ensureFolderFor(ports_.calendarsFolder + QStringLiteral("/calendar.ics"));
    ports_.openUrl(QUrl::fromLocalFile(ports_.calendarsFolder));
}

QString GeneralSettingsViewModel::callRowSubtitle() const { return SettingsTexts::callRowSubtitle; }
QString GeneralSettingsViewModel::calendarHint() const { return SettingsTexts::calendarHint; }
QString GeneralSettingsViewModel::calendarMissingHint() const { return SettingsTexts::calendarMissingHint; }
QString GeneralSettingsViewModel::calendarButton() const { return SettingsTexts::calendarButton; }
