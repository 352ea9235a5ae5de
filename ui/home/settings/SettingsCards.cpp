#include "SettingsCards.h"

#include "Config.h"

using namespace Qt::StringLiterals;

const QList<SettingsCard> &settingsCards()
{
    using enum SettingsSection;
    static const QList<SettingsCard> cards{
        {General, u"home/settings/HotkeyCard.qml"_s},
        {General, u"home/settings/RecordingCard.qml"_s},
        {General, u"home/settings/CalendarMeetingSettingsCard.qml"_s},

        {Writing, u"home/settings/TranscriptionCard.qml"_s},
        {Writing, u"home/settings/IntelligenceCard.qml"_s},
        {Writing, u"home/settings/ProfessionCard.qml"_s},

        {Voice, u"home/settings/MicrophoneCard.qml"_s},
        {Voice, u"home/settings/VoiceIsolationCard.qml"_s},

        {Account, u"home/settings/AccountCard.qml"_s},
        {Account, u"home/settings/HelpCard.qml"_s},
        {Account, u"home/settings/VersionFooter.qml"_s},

        {Dictionary, u"home/dictionary/CustomVocabularyCard.qml"_s},
        {Dictionary, u"home/dictionary/SnippetsView.qml"_s},
        {Dictionary, u"home/dictionary/GlossaryCard.qml"_s, {},
         [](const HomeServices &services) { return services.config->profession() == u"lawyer"; }},
    };
    return cards;
}
