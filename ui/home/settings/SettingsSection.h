#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The sections of the settings page, in order. The Settings tab offers the first four as
// section tabs; the Dictionary tab shows the page fixed to `Dictionary`. QML reads the cases
// as `SettingsSection.General`, ...
namespace SettingsSections {
Q_NAMESPACE
QML_NAMED_ELEMENT(SettingsSection)

enum class SettingsSection { General, Writing, Voice, Account, Dictionary };
Q_ENUM_NS(SettingsSection)

} // namespace SettingsSections

using SettingsSection = SettingsSections::SettingsSection;

// "general", "writing", "voice", "account", "dictionary".
QString rawValue(SettingsSection section);
// Exactly the five raw values give a section; any other text gives none.
std::optional<SettingsSection> settingsSectionFromRawValue(const QString &raw);
// "General", "Writing", "Voice", "Account", "Dictionary".
QString title(SettingsSection section);
const QList<SettingsSection> &allSettingsSections();
// The sections the Settings tab's section tabs offer (never Dictionary).
const QList<SettingsSection> &tabbedSettingsSections();
