/*
 * Carries changes from the pages into Config and Config's change signals back to the pages. The
 * constructor links the signals; setters write Config, and most then go through
 * saveInBackground(), whose callback ends in recordSave(). setSetting() takes a name and a value
 * and tries this class's own properties first, so that their rules run, then Config's field list.
 * setupOffline() runs the blocking set-up on a task, passes its progress to the main thread and
 * ends in finishOfflineSetup(), or writes Config directly when the model is gone by then.
 */
#include "HomeViewModel.h"

#include "AppLog.h"
#include "Config.h"
#include "ProfessionData.h"
#include "SpacesAndTabs.h"
#include "Tasks.h"
#include "VocabularyStore.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kSetupFailed = u"Setup failed. Please try again."_s;

} // namespace

HomeViewModel::HomeViewModel(const HomeServices &services, QObject *parent)
    : QObject(parent), services_(services)
{
    // Asked once, since the property is CONSTANT and QML would not hear of a change; an empty
    // service reads as unsupported.
    isAppleSilicon_ = services_.onDeviceModelSupported && services_.onDeviceModelSupported();
    // Every field shown is Config's: its change, whoever made it, is this model's change.
    Config *config = services_.config;
// Links signal to signal: for playSounds, Config::playSoundsChanged emits this model's
// playSoundsChanged. The setters below therefore emit nothing themselves, and a change made
// outside this model takes the same path.
#define ORVELLA_HOME_FOLLOW(type, field, setter) \
    connect(config, &Config::field##Changed, this, &HomeViewModel::field##Changed);
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_FOLLOW)
#undef ORVELLA_HOME_FOLLOW
    connect(config, &Config::offlineModeChanged, this, &HomeViewModel::offlineModeChanged);
    connect(config, &Config::languageChanged, this, &HomeViewModel::languageChanged);
    connect(config, &Config::professionChanged, this, &HomeViewModel::professionChanged);
    connect(config, &Config::professionVocabularyChanged, this, &HomeViewModel::professionVocabularyTextChanged);
    connect(config, &Config::hotkeyChanged, this, &HomeViewModel::hotkeyChanged);
    connect(config, &Config::micModeChanged, this, &HomeViewModel::micModeChanged);
}

// The comparison is with Config's stored value, so assigning an equal one asks for no write. The
// value is in Config before the save is requested.
#define ORVELLA_HOME_SETTER(type, field, setter)                                                  \
    type HomeViewModel::field() const { return config().field(); }                                \
    void HomeViewModel::setter(const type &value)                                                 \
    {                                                                                             \
        if (config().field() == value)                                                            \
            return;                                                                               \
        config().setter(value);                                                                   \
        saveInBackground();                                                                       \
    }
ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_SETTER)
#undef ORVELLA_HOME_SETTER

bool HomeViewModel::offlineMode() const { return config().offlineMode(); }
QString HomeViewModel::language() const { return config().language(); }
QString HomeViewModel::profession() const { return config().profession(); }
QString HomeViewModel::hotkey() const { return config().hotkey(); }
QString HomeViewModel::micMode() const { return config().micMode(); }

QString HomeViewModel::professionVocabularyText() const
{
    return config().professionVocabulary().join(u", "_s);
}

QString HomeViewModel::customVocabularyText() const
{
    // The fallback to Config applies only when no vocabulary service was set; a store that is set
    // but has no words gives an empty text.
    const QStringList words = services_.vocabulary ? services_.vocabulary().sortedWords() : config().customVocabulary();
    return words.join(u", "_s);
}

bool HomeViewModel::setSetting(const QString &setting, const QVariant &value)
{
    const QByteArray name = setting.toUtf8();
    const int index = metaObject()->indexOfProperty(name.constData());
    // A read-only property does not stop here: its name goes on to the comparison with Config's
    // fields below.
    if (index >= 0 && metaObject()->property(index).isWritable()) {
        // Writing through the property runs its setter, so "language" also gets the output mode
        // rule. True means that the value converted and the setter ran, even if it found nothing
        // to change.
        if (metaObject()->property(index).write(this, value))
            return true;
        appLog(u"[Murmo] ERROR: setting %1 not changed: %2 is not a value it takes"_s.arg(setting, value.toString()));
        return false;
    }
    // Not published here: Config's own field, by the name its field list gives it.
#define ORVELLA_HOME_ASSIGN(type, field, setter, key, def)                                        \
    if (setting == QLatin1StringView(#field)) {                                                   \
        if (!value.canConvert<type>()) {                                                          \
            appLog(u"[Murmo] ERROR: setting %1 not changed: %2 is not a value it takes"_s.arg(setting, value.toString())); \
            return false;                                                                         \
        }                                                                                         \
        const type converted = value.value<type>();                                               \
        if (config().field() == converted)                                                        \
            return true;                                                                          \
        config().setter(converted);                                                               \
        saveInBackground();                                                                       \
        return true;                                                                              \
    }
    // Expands to one name check per Config field, each returning when it matches, so the lines
    // after it run only for a name that no field has.
    ORVELLA_CONFIG_FIELDS(ORVELLA_HOME_ASSIGN)
#undef ORVELLA_HOME_ASSIGN
    // A card asked for a setting by a name Config lacks: its row does nothing, so say which.
    appLog(u"[Murmo] ERROR: no setting named %1: nothing changed"_s.arg(setting));
    return false;
}

void HomeViewModel::setOfflineMode(bool on)
{
    config().setOfflineMode(on);
}

void HomeViewModel::setLanguage(const QString &language)
{
    if (config().language() == language)
        return;
    config().setLanguage(language);
    // With "es", "transliterate" becomes "transcribe" while "translate" stays; with "en", either
    // one becomes "transcribe". The mode is read once, so at most one of the two conditions below
    // holds.
    static const QStringList latinScript{u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s};
    const QString mode = outputMode();
    if (language == u"en" && mode == u"translate")
        setOutputMode(u"transcribe"_s);
    if (latinScript.contains(language) && mode == u"transliterate")
        setOutputMode(u"transcribe"_s);
    // setOutputMode() saves by itself, but it may not have been called; this save covers a change
    // of language alone.
    saveInBackground();
}

void HomeViewModel::setProfessionVocabularyText(const QString &text)
{
    // Lists are compared, not texts: "a,b" and "a , b" both parse to the same two words, so a
    // change of spacing alone writes nothing.
    const QStringList words = parseVocabularyText(text);
    if (config().professionVocabulary() == words)
        return;
    config().setProfessionVocabulary(words);
    saveInBackground();
}

void HomeViewModel::setProfessionVocabularyText(const QString &text, std::function<void(bool saved)> saved)
{
    config().setProfessionVocabulary(parseVocabularyText(text));
    saveInBackground(std::move(saved));
}

void HomeViewModel::setProfession(const QString &profession)
{
    // Choosing the stored profession again must stop here; going on would replace an edited
    // vocabulary with the starter terms.
    if (config().profession() == profession)
        return;
    config().setProfession(profession);
    config().setProfessionVocabulary(ProfessionData::forProfession(profession).starterVocabulary);
    saveInBackground();
}

void HomeViewModel::setShowProfileEditor(bool show)
{
    if (showProfileEditor_ == show)
        return;
    // This flag belongs to the model and not to Config, so its signal has to be emitted here.
    showProfileEditor_ = show;
    emit showProfileEditorChanged();
}

void HomeViewModel::setHotkey(const QString &hotkey)
{
    config().setHotkey(hotkey);
}

void HomeViewModel::setMicMode(const QString &mode)
{
    if (config().micMode() == mode)
        return;
    config().setMicMode(mode);
    saveInBackground();
}

void HomeViewModel::save()
{
    saveInBackground();
}

void HomeViewModel::saveInBackground(std::function<void(bool wrote)> saved)
{
    // The write can finish after this model is destroyed. The guarded pointer then skips
    // recordSave(), while the caller's own callback still runs.
    QPointer<HomeViewModel> self(this);
    config().saveInBackground([self, saved = std::move(saved)](bool wrote) {
        if (self)
            self->recordSave(wrote);
        if (saved)
            saved(wrote);
    });
}

void HomeViewModel::recordSave(bool wrote)
{
    // Stored before the signal, so a slot that calls lastSaveWrote() sees the result of this
    // write.
    lastSaveWrote_ = wrote;
    if (!wrote)
        emit saveFailed();
}

void HomeViewModel::setupOffline()
{
    if (isSettingUpOffline_ || !services_.setUpOnDeviceModel)
        return;
    // Set before the task starts, so a second call while it runs returns at the check above.
    setSettingUpOffline(true);
    setOfflineSetupProgress(0.1);
    const bool downloaded = services_.isOnDeviceModelDownloaded && services_.isOnDeviceModelDownloaded();
    setOfflineSetupStatus(downloaded ? u"Loading model..."_s : u"Setting up offline mode..."_s);

    if (services_.setOnDeviceProgress) {
        QPointer<HomeViewModel> self(this);
        // The receiver is called on the set-up's thread, so the update is posted to the main
        // thread, and the pointer is tested there, where the model lives.
        services_.setOnDeviceProgress([self](const QString &status, double fraction) {
            Tasks::onMain([self, status, fraction] {
                if (!self)
                    return;
                self->setOfflineSetupProgress(fraction);
                self->setOfflineSetupStatus(status);
            }, true);
        });
    }
    // The outcome outlives the window: a model loaded after the window closed still turns
    // offline mode on, in Config.
    QPointer<HomeViewModel> self(this);
    Config *config = services_.config;
    // The application is the context instead of this model, so the result is delivered even after
    // the model is destroyed. The task gets a copy of the function and does not touch the model.
    runTask([setUp = services_.setUpOnDeviceModel] { return setUp(); }, QCoreApplication::instance(),
            [self, config](bool loaded) {
                if (self) {
                    self->finishOfflineSetup(loaded);
                } else if (loaded) {
                    // Ends with the same three values as finishOfflineSetup(). Config's setters do
                    // not apply this model's language rule, so the output mode is set explicitly.
                    config->setOfflineMode(true);
                    config->setLanguage(u"en"_s);
                    config->setOutputMode(u"transcribe"_s);
                    config->saveInBackground();
                }
            });
}

// Starting from "translate", setLanguage() already moves the output mode to "transcribe", and
// setOutputMode() then finds it equal and returns. When "en" was stored already, setLanguage()
// returns early and setOutputMode() makes the change.
void HomeViewModel::finishOfflineSetup(bool loaded)
{
    if (loaded) {
        setOfflineMode(true);
        setLanguage(u"en"_s);
        setOutputMode(u"transcribe"_s);
        setSettingUpOffline(false);
        setOfflineSetupStatus(QString());
        // Needed because setOfflineMode() does not save, and the other two setters return without
        // saving when "en" and "transcribe" were already stored.
        save();
        return;
    }
    setSettingUpOffline(false);
    setOfflineSetupStatus(kSetupFailed);
    setOfflineMode(false);
}

void HomeViewModel::setOfflineSetupProgress(double progress)
{
    // Repeated reports of the same fraction emit no signal.
    if (offlineSetupProgress_ == progress)
        return;
    offlineSetupProgress_ = progress;
    emit offlineSetupProgressChanged();
}

void HomeViewModel::setOfflineSetupStatus(const QString &status)
{
    if (offlineSetupStatus_ == status)
        return;
    offlineSetupStatus_ = status;
    emit offlineSetupStatusChanged();
}

void HomeViewModel::setSettingUpOffline(bool on)
{
    if (isSettingUpOffline_ == on)
        return;
    isSettingUpOffline_ = on;
    emit isSettingUpOfflineChanged();
}

QStringList HomeViewModel::parseVocabularyText(const QString &text)
{
    QStringList words;
    QString normalised = text;
    // CRLF turns into two line feeds: "a\r\nb" splits into "a", an empty piece and "b", and the
    // empty piece is dropped below.
    normalised.replace(u'\r', u'\n');
    for (const QString &piece : normalised.split(QRegularExpression(u"[,\n]"_s))) {
        const QString word = trimSpacesAndTabs(piece);
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}
