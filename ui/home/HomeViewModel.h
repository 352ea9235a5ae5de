#pragma once

#include "HomeServices.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The settings model of one main window: the settings its pages show, the offline set-up's
// progress and a few view flags. Every settings-style page binds these fields
// (`host.vm.playSounds`) to show them.
//
// It keeps no copy of a setting: each field reads Config, and each announces its change when
// Config's own change signal for it comes (Config::<field>Changed), whoever made the change:
// this window, the tray menu, the recorder, onboarding, or another program writing config.json
// (Config::followOutsideWrites). So nothing the window shows can go stale, and a setter compares
// with what is stored, never with an old copy.
//
// It is also the one way a page changes a setting (setSetting): a card's QML asks its view
// model, which asks this model through its ports and shows the change's toast; neither writes
// Config itself. So every change gets the same rules (the language and profession rules
// below), the same background save and the same report of a failed write (saveFailed(), which
// the page shows as "Couldn't save settings").
//
// - Assigning a field that saves writes only that one Config field, then asks Config for a
//   background save (Config::saveInBackground): the field is in Config at once, the file is
//   written off the main thread, and a write that fails emits saveFailed() on the main thread.
// - `hotkey` and `offlineMode` go into Config at once (whoever follows them hears it) and into
//   the file at the next save() (the hotkey card saves; a finished offline set-up saves).
// - The custom vocabulary is the vocabulary store's (read when asked) and never written here:
//   only the Dictionary page's own edits change the store.
// Setting a field to its stored value does nothing at all.
//
// Language rule (after each change of `language` made here): "en" turns a "translate" output
// mode into "transcribe"; "en", "es", "fr", "de", "pt" turn "transliterate" into "transcribe".
// Profession rule (after each change of `profession` made here): the profession vocabulary
// becomes the profession's starter terms joined with ", ".
//
// Creating a model writes nothing. Main thread only; the offline set-up waits on a task and
// comes back to the main thread.
class HomeViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeWindowViewModel")

// Settings whose assignment writes their Config field and saves: X(type, field, setter).
#define ORVELLA_HOME_SAVED_FIELDS(X)                                                              \
    X(bool, continuousMode, setContinuousMode)                                                    \
    X(bool, voiceCommands, setVoiceCommands)                                                      \
    X(bool, showOverlay, setShowOverlay)                                                          \
    X(bool, playSounds, setPlaySounds)                                                            \
    X(bool, silenceNotification, setSilenceNotification)                                          \
    X(bool, voiceIsolation, setVoiceIsolation)                                                    \
    X(bool, smartRewrite, setSmartRewrite)                                                        \
    X(bool, autoCapitalize, setAutoCapitalize)                                                    \
    X(bool, showAppInPill, setShowAppInPill)                                                      \
    X(bool, historyEnabled, setHistoryEnabled)                                                    \
    X(QString, outputMode, setOutputMode)                                                         \
    X(QString, smartRewriteModel, setSmartRewriteModel)                                           \
    X(QString, sttEngine, setSttEngine)                                                           \
    X(QString, smartRewriteStyle, setSmartRewriteStyle)                                           \
    X(QString, dictationMode, setDictationMode)

#define ORVELLA_HOME_PROPERTY(type, field, setter)                                                \
    Q_PROPERTY(type field READ field WRITE setter NOTIFY field##Changed)
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_PROPERTY)
#undef ORVELLA_HOME_PROPERTY

    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)
    Q_PROPERTY(double offlineSetupProgress READ offlineSetupProgress NOTIFY offlineSetupProgressChanged)
    Q_PROPERTY(QString offlineSetupStatus READ offlineSetupStatus NOTIFY offlineSetupStatusChanged)
    Q_PROPERTY(bool isSettingUpOffline READ isSettingUpOffline NOTIFY isSettingUpOfflineChanged)
    // Whether the on-device recogniser can run on this processor (offline mode is offered
    // only then). Never changes.
    Q_PROPERTY(bool isAppleSilicon READ isAppleSilicon CONSTANT)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString professionVocabularyText READ professionVocabularyText WRITE setProfessionVocabularyText NOTIFY professionVocabularyTextChanged)
    Q_PROPERTY(QString profession READ profession WRITE setProfession NOTIFY professionChanged)
    Q_PROPERTY(bool showProfileEditor READ showProfileEditor WRITE setShowProfileEditor NOTIFY showProfileEditorChanged)
    Q_PROPERTY(QString hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(QString micMode READ micMode WRITE setMicMode NOTIFY micModeChanged)

public:
    // `services.config` and `services.notifications` are required; `vocabulary` (else the
    // custom vocabulary comes from Config), the on-device members and `onDeviceModelSupported`
    // are used when set.
    explicit HomeViewModel(const HomeServices &services, QObject *parent = nullptr);

#define ORVELLA_HOME_ACCESSORS(type, field, setter)                                               \
    type field() const;                                                                           \
    void setter(const type &value);
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_ACCESSORS)
#undef ORVELLA_HOME_ACCESSORS

    bool offlineMode() const;
    void setOfflineMode(bool on);
    double offlineSetupProgress() const { return offlineSetupProgress_; }
    QString offlineSetupStatus() const { return offlineSetupStatus_; }
    bool isSettingUpOffline() const { return isSettingUpOffline_; }
    bool isAppleSilicon() const { return isAppleSilicon_; }
    QString language() const;
    void setLanguage(const QString &language);
    // The vocabulary store's words, joined with ", " (read from the store at each call; the
    // Dictionary page shows and edits the store itself).
    QString customVocabularyText() const;
    // The stored profession vocabulary joined with ", ".
    QString professionVocabularyText() const;
    // Writes the parsed list (parseVocabularyText) to Config::professionVocabulary and saves.
    void setProfessionVocabularyText(const QString &text);
    // As above, and saves also when the list is unchanged (an edit whose write failed is
    // written again); `saved` gets on the main thread whether the settings file was written.
    void setProfessionVocabularyText(const QString &text, std::function<void(bool saved)> saved);
    QString profession() const;
    void setProfession(const QString &profession);
    bool showProfileEditor() const { return showProfileEditor_; }
    void setShowProfileEditor(bool show);
    QString hotkey() const;
    // Into Config at once; into the file at the next save().
    void setHotkey(const QString &hotkey);
    QString micMode() const;
    // Stores and saves.
    void setMicMode(const QString &mode);

    // Changes the setting named `setting` (a field of Config, as "callDetection") to `value`:
    // a field this model publishes through its own setter (its rules, its save; "hotkey" and
    // "offlineMode" then wait for save() to reach the file), any other through Config's setter,
    // then a background save. A value equal to the stored one changes nothing. Returns false,
    // changes nothing and logs an error for a name Config lacks (a card's misspelling) or a
    // value that does not convert to the field's type.
    bool setSetting(const QString &setting, const QVariant &value);

    // Asks for a background save (a failed write emits saveFailed()).
    Q_INVOKABLE void save();
    // Whether the latest finished write of config.json asked for by this model went through.
    bool lastSaveWrote() const { return lastSaveWrote_; }
    // Sets the on-device recogniser up unless this model is already doing so. Offline mode is
    // turned on (with "en" and "transcribe") only when a model is loaded afterwards; a set-up
    // already running elsewhere is waited for, and its failure is this one's. A model loaded
    // after this model is gone (the window closed) still turns offline mode on in Config.
    // Returns at once.
    Q_INVOKABLE void setupOffline();

    // Pieces of a vocabulary text: split at commas and line breaks (LF, CR, CRLF), each
    // trimmed of spaces and tabs, empty pieces dropped; order and repeats kept.
    static QStringList parseVocabularyText(const QString &text);

signals:
    // A write of config.json asked for by this model failed (the values stay in Config).
    void saveFailed();
#define ORVELLA_HOME_SIGNAL(type, field, setter) void field##Changed();
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_SIGNAL)
#undef ORVELLA_HOME_SIGNAL
    void offlineModeChanged();
    void offlineSetupProgressChanged();
    void offlineSetupStatusChanged();
    void isSettingUpOfflineChanged();
    void languageChanged();
    void professionVocabularyTextChanged();
    void professionChanged();
    void showProfileEditorChanged();
    void hotkeyChanged();
    void micModeChanged();

private:
    Config &config() const { return *services_.config; }
    void setOfflineSetupProgress(double progress);
    void setOfflineSetupStatus(const QString &status);
    void setSettingUpOffline(bool on);
    void finishOfflineSetup(bool loaded);
    void saveInBackground(std::function<void(bool wrote)> saved = {});
    void recordSave(bool wrote);

    const HomeServices services_;

    double offlineSetupProgress_ = 0;
    QString offlineSetupStatus_;
    bool isSettingUpOffline_ = false;
    bool isAppleSilicon_ = false;
    bool showProfileEditor_ = false;
    bool lastSaveWrote_ = true;
};
