#include "SettingsCards.h"

#include "Config.h"
#include "DictionaryCards.h"
#include "ProfessionCardModel.h"
#include "SettingsCardModels.h"

using namespace Qt::StringLiterals;

const QList<SettingsCard> &settingsCards()
{
    using enum SettingsSection;
    static const QList<SettingsCard> cards{
        {General, u"home/settings/HotkeyCard.qml"_s, makeGeneralSettingsModel},
        {General, u"home/settings/RecordingCard.qml"_s, makeGeneralSettingsModel},
        {General, u"home/settings/CalendarMeetingSettingsCard.qml"_s, makeGeneralSettingsModel},

        {Writing, u"home/settings/TranscriptionCard.qml"_s, makeWritingSettingsModel},
        {Writing, u"home/settings/IntelligenceCard.qml"_s, makeWritingSettingsModel},
        {Writing, u"home/settings/ProfessionCard.qml"_s, ProfessionCardModel::make},

        {Voice, u"home/settings/MicrophoneCard.qml"_s, makeVoiceSettingsModel},
        {Voice, u"home/settings/VoiceIsolationCard.qml"_s, makeVoiceSettingsModel},

        {Account, u"home/settings/AccountCard.qml"_s, makeAccountSettingsModel},
        {Account, u"home/settings/HelpCard.qml"_s, makeAccountSettingsModel},
        {Account, u"home/settings/VersionFooter.qml"_s, makeAccountSettingsModel},

        {Dictionary, u"home/dictionary/CustomVocabularyCard.qml"_s, DictionaryCards::makeVocabularyCard},
        {Dictionary, u"home/dictionary/SnippetsView.qml"_s, DictionaryCards::makeSnippetsView},
        {Dictionary, u"home/dictionary/GlossaryCard.qml"_s, DictionaryCards::makeGlossaryCard,
         [](const HomeServices &services) { return services.config->profession() == u"lawyer"; }},
    };
    return cards;
}
