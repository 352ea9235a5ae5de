#pragma once

#include "HomeServices.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The settings model of one main window: a published copy of the settings its pages show,
// the offline set-up's progress and a few view flags. Every settings-style page binds these
// fields (`host.vm.playSounds`) to show them.
//
// It is also the one way a page changes a setting (setSetting): a card's QML asks its view
// model, which asks this model through its ports and shows the change's toast; neither writes
// Config itself. So every change gets the same rules (the language and profession rules
// below), the same background save and the same report of a failed write (saveFailed(), which
// the page shows as "Couldn't save settings").
//
// The window never undoes a change made elsewhere (the tray menu, the recorder, onboarding,
// another store):
// - Assigning a field that saves writes only that one Config field, then asks Config for a
//   background save (Config::saveInBackground): the field is in Config at once, the file is
//   written off the main thread, and a write that fails emits saveFailed() on the main thread.
//   The other settings in Config stay as whoever last wrote them.
// - reload() reads every field from Config again; the window calls it whenever a page is shown.
// - The custom vocabulary is read from the vocabulary store (on reload) and never written
//   here: only the Dictionary page's own edits change the store.
// - `hotkey` and `offlineMode` store the value only; save() writes them (the hotkey card saves;
//   a finished offline set-up saves). Config announces each changed field itself.
// Setting a field to its current value does nothing at all.
//
// Language rule (after each change of `language`): "en" turns a "translate" output mode into
// "transcribe"; "en", "es", "fr", "de", "pt" turn "transliterate" into "transcribe".
// Profession rule (after each change of `profession`): the profession vocabulary becomes the
// profession's starter terms joined with ", ".
//
// Creating a model writes nothing. Main thread only; the offline set-up waits on a task and
// comes back to the main thread.
class HomeViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeWindowViewModel")

// Mirrored settings whose assignment writes their Config field and saves: X(type, field, setter).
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
    Q_PROPERTY(QString customVocabularyText READ customVocabularyText WRITE setCustomVocabularyText NOTIFY customVocabularyTextChanged)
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
    type field() const { return field##_; }                                                       \
    void setter(const type &value);
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_ACCESSORS)
#undef ORVELLA_HOME_ACCESSORS

    bool offlineMode() const { return offlineMode_; }
    void setOfflineMode(bool on);
    double offlineSetupProgress() const { return offlineSetupProgress_; }
    QString offlineSetupStatus() const { return offlineSetupStatus_; }
    bool isSettingUpOffline() const { return isSettingUpOffline_; }
    bool isAppleSilicon() const { return isAppleSilicon_; }
    QString language() const { return language_; }
    void setLanguage(const QString &language);
    QString customVocabularyText() const { return customVocabularyText_; }
    // Stores the text only (the Dictionary page edits the store itself).
    void setCustomVocabularyText(const QString &text);
    QString professionVocabularyText() const { return professionVocabularyText_; }
    // Writes the parsed list (parseVocabularyText) to Config::professionVocabulary and saves.
    void setProfessionVocabularyText(const QString &text);
    QString profession() const { return profession_; }
    void setProfession(const QString &profession);
    bool showProfileEditor() const { return showProfileEditor_; }
    void setShowProfileEditor(bool show);
    QString hotkey() const { return hotkey_; }
    void setHotkey(const QString &hotkey);
    QString micMode() const { return micMode_; }
    // Stores and saves.
    void setMicMode(const QString &mode);

    // Changes the setting named `setting` (a field of Config, as "callDetection") to `value`:
    // a field this model publishes through its own setter (its rules, its save; "hotkey" and
    // "offlineMode" then wait for save()), any other through Config's setter, then a background
    // save. A value equal to the stored one changes nothing. Returns false, and changes
    // nothing, for a name Config lacks or a value that does not convert to the field's type.
    bool setSetting(const QString &setting, const QVariant &value);

    // Writes the fields that do not save on their own (`hotkey`, `offlineMode`) to Config when
    // they were changed since the last save or reload, then asks for a background save (a
    // failed write emits saveFailed()).
    Q_INVOKABLE void save();
    // Whether the latest finished write of config.json asked for by this model went through.
    bool lastSaveWrote() const { return lastSaveWrote_; }
    // Reads every field from Config again (the custom vocabulary from the store); writes nothing.
    Q_INVOKABLE void reload();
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
    void customVocabularyTextChanged();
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
    void saveInBackground();
    void recordSave(bool wrote);

    const HomeServices services_;

#define ORVELLA_HOME_MEMBER(type, field, setter) type field##_{};
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_MEMBER)
#undef ORVELLA_HOME_MEMBER
    bool offlineMode_ = false;
    double offlineSetupProgress_ = 0;
    QString offlineSetupStatus_;
    bool isSettingUpOffline_ = false;
    bool isAppleSilicon_ = false;
    QString language_;
    QString customVocabularyText_;
    QString professionVocabularyText_;
    QString profession_;
    bool showProfileEditor_ = false;
    QString hotkey_;
    QString micMode_;
    // The fields that do not save on their own, changed since the last save or reload.
    bool hotkeyPending_ = false;
    bool offlineModePending_ = false;
    bool lastSaveWrote_ = true;
};
