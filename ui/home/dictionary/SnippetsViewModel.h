#pragma once

#include "DictionaryServices.h"
#include "SnippetListModel.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// "Voice snippets": the snippets of the store and the form that adds one. Adds and deletes go
// through the store's own locked operations; the list is read again at each change the store
// announces, whoever made it (this form or a dictation counting a use). Main thread only.
class SnippetsViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dictionary card table")
    Q_PROPERTY(SnippetListModel *snippets READ snippets CONSTANT)
    Q_PROPERTY(QString newTrigger READ newTrigger WRITE setNewTrigger NOTIFY newTriggerChanged)
    Q_PROPERTY(QString newBody READ newBody WRITE setNewBody NOTIFY newBodyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool triggerIsCommonWord READ triggerIsCommonWord NOTIFY newTriggerChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)
    Q_PROPERTY(QString usedText READ usedText NOTIFY usedTextChanged)

public:
    SnippetsViewModel(DictionaryServices services, QObject *parent = nullptr);

    static inline const QString warningText =
        QStringLiteral("Heads up: a common word like this may fire during normal dictation.");
    static inline const QString duplicateText = QStringLiteral("A snippet with this trigger already exists.");
    static inline const QString incompleteText = QStringLiteral("Add both a trigger and some text.");

    // The 16 words that come up in ordinary speech often enough to fire a snippet by accident.
    static const QSet<QString> &commonWords();
    // Whether the trigger is exactly one of commonWords(), ignoring case and white space.
    static bool isCommonWord(const QString &trigger);

    SnippetListModel *snippets() { return &snippets_; }
    QString newTrigger() const { return newTrigger_; }
    void setNewTrigger(const QString &text);
    QString newBody() const { return newBody_; }
    void setNewBody(const QString &text);
    QString errorText() const { return errorText_; }
    bool triggerIsCommonWord() const { return isCommonWord(newTrigger_); }
    // Trigger and text each hold more than spaces and tabs (line breaks count as text here;
    // the store refuses them and the error says so).
    bool canAdd() const;
    // "used N×" with the hits of every snippet of the store, or empty while there are none.
    QString usedText() const { return usedText_; }

    Q_INVOKABLE void addSnippet();
    Q_INVOKABLE void deleteSnippet(int row);
    // Reads the store again (the store's change signal calls it).
    Q_INVOKABLE void reload();

signals:
    void newTriggerChanged();
    void newBodyChanged();
    void errorTextChanged();
    void canAddChanged();
    void usedTextChanged();

private:
    void setErrorText(const QString &text);

    DictionaryServices services_;
    SnippetListModel snippets_;
    QString newTrigger_;
    QString newBody_;
    QString errorText_;
    bool deleteFailed_ = false;  // errorText_ says a delete was not written
    QString usedText_;
};
