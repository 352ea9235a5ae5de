#include "SettingsCards.h"

#include "Config.h"
#include "HomeServices.h"
#include "DictionaryCards.h"
#include "ProfessionCardModel.h"
#include "SettingsCardModels.h"

using namespace Qt::StringLiterals;

const QList<SettingsCard> &settingsCards()
{
    using enum SettingsSection;
    constexpr PageLifetime perSection = PageLifetime::PerSection;
    static const QList<SettingsCard> cards{
        {General, u"home/settings/HotkeyCard.qml"_s, makeGeneralSettingsModel, perSection},
        {General, u"home/settings/RecordingCard.qml"_s, makeGeneralSettingsModel, perSection},
        {General, u"home/settings/CalendarMeetingSettingsCard.qml"_s, makeGeneralSettingsModel, perSection},

        {Writing, u"home/settings/TranscriptionCard.qml"_s, makeWritingSettingsModel, perSection},
        {Writing, u"home/settings/IntelligenceCard.qml"_s, makeWritingSettingsModel, perSection},
        {Writing, u"home/settings/ProfessionCard.qml"_s, ProfessionCardModel::make, perSection},

        {Voice, u"home/settings/MicrophoneCard.qml"_s, makeVoiceSettingsModel, perSection},
        {Voice, u"home/settings/VoiceIsolationCard.qml"_s, makeVoiceSettingsModel, perSection},

        {Account, u"home/settings/AccountCard.qml"_s, makeAccountSettingsModel, perSection},
        {Account, u"home/settings/HelpCard.qml"_s, makeAccountSettingsModel, perSection},
        {Account, u"home/settings/VersionFooter.qml"_s, makeAccountSettingsModel, perSection},

        {Dictionary, u"home/dictionary/CustomVocabularyCard.qml"_s, DictionaryCards::makeVocabularyCard, perSection},
        {Dictionary, u"home/dictionary/SnippetsView.qml"_s, DictionaryCards::makeSnippetsView, perSection},
        {Dictionary, u"home/dictionary/GlossaryCard.qml"_s, DictionaryCards::makeGlossaryCard, perSection,
         [](const HomeServices &services) { return services.config->profession() == u"lawyer"; }},
    };
    return cards;
}
