/*
 * Converts settings sections to and from text and lists them in page order, with title() as the
 * single source of the names.
 */
#include "SettingsSection.h"

using namespace Qt::StringLiterals;

const QList<SettingsSection> &allSettingsSections()
{
    static const QList<SettingsSection> sections{SettingsSection::General, SettingsSection::Writing,
                                                 SettingsSection::Voice, SettingsSection::Account,
                                                 SettingsSection::Dictionary};
    return sections;
}

const QList<SettingsSection> &tabbedSettingsSections()
{
    // Takes the first four of five, which leaves out Dictionary because it stands last; adding or
    // moving a section means checking this count.
    static const QList<SettingsSection> sections = allSettingsSections().mid(0, 4);
    return sections;
}

QString rawValue(SettingsSection section)
{
    // Derived from the title, so rewording a title changes the raw value too.
    return title(section).toLower();
}

QString title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::General:
        return u"General"_s;
    case SettingsSection::Writing:
        return u"Writing"_s;
    case SettingsSection::Voice:
        return u"Voice"_s;
    case SettingsSection::Account:
        return u"Account"_s;
    case SettingsSection::Dictionary:
        return u"Dictionary"_s;
    }
    return {};
}

std::optional<SettingsSection> settingsSectionFromRawValue(const QString &raw)
{
    for (SettingsSection section : allSettingsSections()) {
        // The match is case-sensitive: "voice" is found, "Voice" is not.
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}
