/*
 * Feeds the hotkey picker and the meeting switches from Config and sends the user's choices out
 * through the ports. The model keeps no copy of any setting: a setter hands the value to a port,
 * Config signals its change, and the signal forwarded here makes the bindings read the getters
 * again. Choosing a hotkey also saves and shows a toast, while the meeting setters only pass the
 * value on.
 */
#include "GeneralSettingsViewModel.h"

#include "Config.h"
#include "DataFolder.h"
#include "SettingsTexts.h"



GeneralSettingsViewModel::GeneralSettingsViewModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    // Taken from ports_, because the parameter has already been moved from. The getters use this
    // pointer unchecked, so it must be set and must outlive the model.
    Config *config = ports_.config;
    connect(config, &Config::hotkeyChanged, this, &GeneralSettingsViewModel::hotkeyChanged);
    // The three meeting settings share one signal, so a change to one of them makes the bindings
    // of all three switches read again.
    connect(config, &Config::callDetectionChanged, this, &GeneralSettingsViewModel::meetingsChanged);
    connect(config, &Config::calendarMeetingDetectionChanged, this, &GeneralSettingsViewModel::meetingsChanged);
    connect(config, &Config::autoStartCalendarMeetingsChanged, this, &GeneralSettingsViewModel::meetingsChanged);
}

QStringList GeneralSettingsViewModel::hotkeyLabels() const
{
    return SettingsTexts::hotkeyPicker(ports_.config->hotkey()).labels;
}

int GeneralSettingsViewModel::hotkeyIndex() const
{
    // Labels and index come from the same call on the same stored key, so the index belongs to the
    // list that hotkeyLabels returns.
    return SettingsTexts::hotkeyPicker(ports_.config->hotkey()).index;
}

void GeneralSettingsViewModel::chooseHotkey(int index)
{
    const QString stored = ports_.config->hotkey();
    // Built afresh from the stored key, so that `index` is looked up in the list the getters give
    // for that key.
    const SettingsTexts::Picker picker = SettingsTexts::hotkeyPicker(stored);
    if (index < 0 || index >= picker.values.size())
        return;
    const QString key = picker.values.at(index);
    // Picking the current entry again ends here, with no save and no toast.
    if (key == stored)
        return;
    // The key is set before the save, so the save covers it, and the toast comes last.
    if (ports_.setHotkey)
        ports_.setHotkey(key);
    if (ports_.save)
        ports_.save();
    if (ports_.presentToast)
        ports_.presentToast(SettingsTexts::hotkeyToast(key));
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

bool GeneralSettingsViewModel::callDetectionOn() const { return ports_.config->callDetection(); }
bool GeneralSettingsViewModel::calendarDetectionOn() const { return ports_.config->calendarMeetingDetection(); }
bool GeneralSettingsViewModel::autoStartOn() const { return ports_.config->autoStartCalendarMeetings(); }

void GeneralSettingsViewModel::setCallDetection(bool on)
{
    // Nothing is remembered here: callDetectionOn changes only once Config holds the new value.
    // The two setters below work the same way.
    setSetting(QStringLiteral("callDetection"), on);
}

void GeneralSettingsViewModel::setCalendarDetection(bool on)
{
    setSetting(QStringLiteral("calendarMeetingDetection"), on);
}

void GeneralSettingsViewModel::setAutoStart(bool on)
{
    setSetting(QStringLiteral("autoStartCalendarMeetings"), on);
}

void GeneralSettingsViewModel::openCalendarsFolder()
{
    // With an empty folder the path built below would be "/calendar.ics", which points at the file
    // system root.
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
