#pragma once

#include "DictionaryServices.h"
#include "ReplacementRulesViewModel.h"
#include "VocabEntry.h"
#include "WriteOutcome.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The custom vocabulary card: the user's words, the replacement rules and the words of the
// chosen profession ("Auto-learned").
//
// The word editor commits when editing ends: when the field loses the focus
// (finishCustomEditing) or commitDelayMs after the last keystroke. A commit is a difference
// against what the editor last showed (VocabularyStore::commitWordEdit): words the user
// removed lose their entry, new words get one, and every other entry stays whole with its
// variants, source and hits, words added meanwhile by a rule, an import or a dictation
// included. An entry dropped by an earlier commit of the same edit comes back whole when its
// word is typed again ("Kubernetesx", then the x deleted).
//
// The card follows the store's announced changes, whoever made them (a glossary import, a word
// learned by a dictation): the rules list reads the store again, and the word editor shows the
// store's words when they differ from its own (not merely in order). During an edit (from the
// first keystroke until editing ends) the editor keeps the user's text; the commit, being a
// difference, keeps the words added meanwhile, and the end of editing shows them.
//
// A commit whose write fails is taken back out of the store; the editor keeps the user's text,
// unsaved (the next commit tries again), and errorText says why. A commit the store refuses
// (the file would grow too large) is kept the same way, with fullText(). The words of the
// profession follow the setting wherever it changes, unless the editor holds an uncommitted
// edit or already shows those words. Their commit goes to the settings file: one whose write
// fails stays in the editor as typed (in effect, as a setting whose write failed is) and
// uncommitted, so the next commit writes it again, and learnedErrorText says so until one is
// written. Main thread only.
class CustomVocabularyCardViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dictionary card table")
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY customTextChanged)
    Q_PROPERTY(QString professionText READ professionText WRITE setProfessionText NOTIFY professionTextChanged)
    Q_PROPERTY(bool showsLearned READ showsLearned NOTIFY professionTextChanged)
    Q_PROPERTY(QString learnedCountText READ learnedCountText NOTIFY professionTextChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString learnedErrorText READ learnedErrorText NOTIFY learnedErrorTextChanged)
    Q_PROPERTY(ReplacementRulesViewModel *rules READ rules CONSTANT)

public:
    CustomVocabularyCardViewModel(DictionaryServices services, QObject *parent = nullptr);
    ~CustomVocabularyCardViewModel() override;

    // The words of an editor's text: split at commas and line feeds, trimmed of spaces and
    // tabs, empty pieces dropped.
    static QStringList parseWords(const QString &text);
    // The non-empty pieces of the text split at ", " (untrimmed; a line break does not split).
    static int learnedCount(const QString &text);

    QString customText() const { return customText_; }
    void setCustomText(const QString &text);
    QString professionText() const { return professionText_; }
    void setProfessionText(const QString &text);
    bool showsLearned() const { return !professionText_.isEmpty(); }
    QString learnedCountText() const;
    static QString hintText();
    // Why the word editor's last commit is not saved; empty once one is.
    QString errorText() const { return errorText_; }
    // "Couldn't save settings" while the auto-learned words' last commit is not saved.
    QString learnedErrorText() const { return learnedErrorText_; }
    ReplacementRulesViewModel *rules() { return &rules_; }

    // The editor lost the focus: commits, and shows the store's words when they differ from
    // the text (a rule or an import added some).
    Q_INVOKABLE void finishCustomEditing();
    Q_INVOKABLE void finishProfessionEditing();

    // Commits a pending edit of either editor now.
    void commitPending();
    // Shows the store's words again.
    void reloadCustom();

signals:
    void customTextChanged();
    void professionTextChanged();
    void errorTextChanged();
    void learnedErrorTextChanged();

private:
    void commitCustom();
    void commitProfession();
    // The store announced a change.
    void storeChanged();
    // The write of a commit of `words` ended.
    void customWritten(const WriteOutcome &outcome);
    void professionSettingChanged();
    // The write of a commit of the auto-learned words ended.
    void professionWritten(bool saved);
    void setErrorText(const QString &text);

    DictionaryServices services_;
    ReplacementRulesViewModel rules_;
    QString customText_;
    QStringList customBase_;          // the words the store held for the editor at the last commit
    QList<VocabEntry> restorable_;    // entries dropped by commits of the current edit
    bool customDirty_ = false;
    bool customEditing_ = false;      // keystrokes since editing last ended
    bool ruleChanging_ = false;       // between the rules' beforeChange and afterChange
    int customWritesPending_ = 0;     // commits whose write has not been heard of yet
    QString errorText_;
    QString professionText_;
    bool professionDirty_ = false;
    int professionWritesPending_ = 0;
    QString learnedErrorText_;
    qsizetype entriesBeforeRuleChange_ = 0;
    QTimer customTimer_;
    QTimer professionTimer_;
};
