/*
 * Defines which cards make up each settings section, as one static table of section, QML file,
 * model factory and lifetime. SettingsTab walks the table when it builds a section, keeps the
 * entries whose section matches and whose condition, if set, holds, and asks for a model for each
 * of them.
 */
#include "SettingsCards.h"

#include "Config.h"
#include "HomeServices.h"
#include "DictionaryCards.h"
#include "ProfessionCardViewModel.h"
#include "SettingsCardModels.h"

using namespace Qt::StringLiterals;

const QList<SettingsCard> &settingsCards()
{
    using enum SettingsSection;
    constexpr PageLifetime perSection = PageLifetime::PerSection;
    // Entries of one section appear in the order written here. The empty braces in the General
    // entries leave the condition unset, so those cards are always shown, and make room for the
    // shared name after it. The glossary's condition reads services.config, which must not be
    // null: with profession "doctor" the Dictionary section has two cards, with "lawyer" three.
    static const QList<SettingsCard> cards{
        // The General section's three cards share one model.
        {General, u"home/settings/HotkeyCard.qml"_s, makeGeneralSettingsViewModel, perSection, {}, u"general"_s},
        {General, u"home/settings/RecordingCard.qml"_s, makeGeneralSettingsViewModel, perSection, {}, u"general"_s},
        {General, u"home/settings/CalendarMeetingSettingsCard.qml"_s, makeGeneralSettingsViewModel, perSection, {},
         u"general"_s},

        {Writing, u"home/settings/TranscriptionCard.qml"_s, makeWritingSettingsViewModel, perSection},
        {Writing, u"home/settings/IntelligenceCard.qml"_s, makeWritingSettingsViewModel, perSection},
        {Writing, u"home/settings/ProfessionCard.qml"_s, ProfessionCardViewModel::make, perSection},

        {Voice, u"home/settings/MicrophoneCard.qml"_s, makeVoiceSettingsViewModel, perSection},
        {Voice, u"home/settings/VoiceIsolationCard.qml"_s, makeVoiceSettingsViewModel, perSection},

        {Account, u"home/settings/AccountCard.qml"_s, makeAccountSettingsViewModel, perSection},
        {Account, u"home/settings/HelpCard.qml"_s, makeAccountSettingsViewModel, perSection},
        {Account, u"home/settings/VersionFooter.qml"_s, makeAccountSettingsViewModel, perSection},

        {Dictionary, u"home/dictionary/CustomVocabularyCard.qml"_s, DictionaryCards::makeVocabularyCard, perSection},
        {Dictionary, u"home/dictionary/SnippetsView.qml"_s, DictionaryCards::makeSnippetsView, perSection},
        {Dictionary, u"home/dictionary/GlossaryCard.qml"_s, DictionaryCards::makeGlossaryCard, perSection,
         [](const HomeServices &services) { return services.config->profession() == u"lawyer"; }},
    };
    return cards;
}
