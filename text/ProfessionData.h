#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The built-in profile of each profession the user can pick (Config::profession()), plus the
// default profile for any other identifier. Constant data, loaded once from the compiled-in
// resource ":/text/professions.json"; every function is pure and safe from any thread.
struct ProfessionData {
    struct VoiceCommand {
        QString spoken;   // phrase as the user says it
        QString output;   // text it stands for, inserted literally
    };
    struct Feature {
        QString name;
        QString desc;
    };
    struct Tip {
        QString title;
        QString desc;
    };

    QString whisperHint;          // description for a speech recogniser
    QString smartRewritePrompt;   // the profession's paragraph of the rewrite instructions
    QList<VoiceCommand> voiceCommands;
    QString practiceSentence;
    QList<Feature> featureHighlights;
    QList<Tip> tips;
    QStringList starterVocabulary;

    // The profile for an identifier, compared exactly; anything else gives the default profile.
    static ProfessionData forProfession(const QString &id);

    // The ten profession identifiers, in the order forProfession() tests them.
    static const QStringList &professionIds();

    static QString displayName(const QString &id);
    static QString specialtyLabel(const QString &id);
    static QString dictationTypeLabel(const QString &id);
    static QString roleLabel(const QString &id);
};
