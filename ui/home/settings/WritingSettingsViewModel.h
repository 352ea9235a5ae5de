#pragma once

#include "SettingsCardPorts.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The Writing section's transcription and intelligence cards. The switches and pickers show the
// window's settings model's fields and change them through this model (setSetting: the settings
// model's setters save, and the language setter applies the language rule); the cards call this
// model's announce functions from their change handlers and its pure functions from bindings,
// passing the settings model's current values, so every rule lives here and QML only binds.
//
// Main thread only.
class WritingSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(bool offlineSupported READ offlineSupported CONSTANT)
    Q_PROPERTY(bool rewriteModelRowVisible READ rewriteModelRowVisible CONSTANT)

public:
    explicit WritingSettingsViewModel(SettingsCardPorts ports, QObject *parent = nullptr);

    // A picker row over `setting` ("language", "smartRewriteStyle", "sttEngine",
    // "smartRewriteModel") with `stored` its stored value: a map with "labels" and "index", the
    // entry in effect (SettingsTexts' pickers). Bind it to the settings model's field, so the
    // row follows the setting wherever it changes.
    Q_INVOKABLE QVariantMap picker(const QString &setting, const QString &stored) const;
    // The row's entry `index` picked: the setting takes its value (setSetting); the picked
    // entry in effect already changes nothing.
    Q_INVOKABLE void choose(const QString &setting, const QString &stored, int index);

    // The rows of the output-mode block for a language: maps with "value", "title", "example",
    // "subtitle" (empty: none) and "selected" (the mode in effect). Empty when the block is
    // hidden.
    Q_INVOKABLE QVariantList outputModeRows(const QString &language, bool offlineMode, const QString &outputMode) const;
    // Sets the output mode (the setter saves) and confirms it, even when it was already chosen.
    Q_INVOKABLE void selectOutputMode(const QString &value);

    // A switch or picker: the settings model's field `setting` (as "smartRewriteStyle") takes
    // the value; the card's change handler confirms it.
    Q_INVOKABLE void setSetting(const QString &setting, const QVariant &value);

    Q_INVOKABLE void announceSwitch(const QString &shortName, bool on);
    Q_INVOKABLE void announceLanguage(const QString &code);
    Q_INVOKABLE void announceRewriteStyle(const QString &value);
    Q_INVOKABLE void announceRewriteModel(const QString &value);
    Q_INVOKABLE void announceEngine(const QString &value);

    // Offline mode: whether this processor can run the on-device recogniser; the row's state.
    bool offlineSupported() const { return offlineSupported_; }
    Q_INVOKABLE QString offlineSubtitle(bool settingUp, bool offlineMode) const;
    // The switch's write side: on starts the set-up ("Setting up offline mode…"); off turns it
    // off and saves ("Offline mode off"). Ignored where the processor cannot run it.
    Q_INVOKABLE void setOfflineMode(bool on);
    // Called when a set-up ends: when offline mode is still off it failed, and the user is told.
    Q_INVOKABLE void offlineSetupEnded(bool offlineMode);

    // The rewrite-model row is a developer setting: ORVELLA_DEVELOPER_OPTIONS=1.
    bool rewriteModelRowVisible() const { return rewriteModelRowVisible_; }

private:
    SettingsCardPorts ports_;
    bool offlineSupported_ = true;
    bool rewriteModelRowVisible_ = false;
};
