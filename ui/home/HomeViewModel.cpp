#include "HomeViewModel.h"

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
    isAppleSilicon_ = services_.onDeviceModelSupported && services_.onDeviceModelSupported();
    reload();
    // The recorder turns sounds off (and saves) when an external microphone comes; the switch
    // follows the setting, without writing it back.
    connect(services_.config, &Config::playSoundsChanged, this, [this](bool on) {
        if (playSounds_ == on)
            return;
        playSounds_ = on;
        emit playSoundsChanged();
    });
}

#define ORVELLA_HOME_SETTER(type, field, setter)                                                  \
    void HomeViewModel::setter(const type &value)                                                 \
    {                                                                                             \
        if (field##_ == value)                                                                    \
            return;                                                                               \
        field##_ = value;                                                                         \
        config().setter(value);                                                                   \
        saveInBackground();                                                                       \
        emit field##Changed();                                                                    \
    }
ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_SETTER)
#undef ORVELLA_HOME_SETTER

bool HomeViewModel::setSetting(const QString &setting, const QVariant &value)
{
    const QByteArray name = setting.toUtf8();
    const int index = metaObject()->indexOfProperty(name.constData());
    if (index >= 0 && metaObject()->property(index).isWritable())
        return metaObject()->property(index).write(this, value);
    // Not published here: Config's own field, by the name its field list gives it.
#define ORVELLA_HOME_ASSIGN(type, field, setter, key, def)                                        \
    if (setting == QLatin1StringView(#field)) {                                                   \
        if (!value.canConvert<type>())                                                            \
            return false;                                                                         \
        const type converted = value.value<type>();                                               \
        if (config().field() == converted)                                                        \
            return true;                                                                          \
        config().setter(converted);                                                               \
        saveInBackground();                                                                       \
        return true;                                                                              \
    }
    ORVELLA_CONFIG_FIELDS(ORVELLA_HOME_ASSIGN)
#undef ORVELLA_HOME_ASSIGN
    return false;
}

void HomeViewModel::setOfflineMode(bool on)
{
    if (offlineMode_ == on)
        return;
    offlineMode_ = on;
    offlineModePending_ = true;
    emit offlineModeChanged();
}

void HomeViewModel::setLanguage(const QString &language)
{
    if (language_ == language)
        return;
    language_ = language;
    config().setLanguage(language);
    static const QStringList latinScript{u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s};
    if (language == u"en" && outputMode_ == u"translate")
        setOutputMode(u"transcribe"_s);
    if (latinScript.contains(language) && outputMode_ == u"transliterate")
        setOutputMode(u"transcribe"_s);
    saveInBackground();
    emit languageChanged();
}

void HomeViewModel::setCustomVocabularyText(const QString &text)
{
    if (customVocabularyText_ == text)
        return;
    customVocabularyText_ = text;
    emit customVocabularyTextChanged();
}

void HomeViewModel::setProfessionVocabularyText(const QString &text)
{
    if (professionVocabularyText_ == text)
        return;
    professionVocabularyText_ = text;
    emit professionVocabularyTextChanged();
    config().setProfessionVocabulary(parseVocabularyText(text));
    saveInBackground();
}

void HomeViewModel::setProfession(const QString &profession)
{
    if (profession_ == profession)
        return;
    profession_ = profession;
    emit professionChanged();
    config().setProfession(profession);
    const QStringList starter = ProfessionData::forProfession(profession).starterVocabulary;
    setProfessionVocabularyText(starter.join(u", "_s));
    // Written again in case the text was already the starter list but Config held another one.
    config().setProfessionVocabulary(parseVocabularyText(professionVocabularyText_));
    saveInBackground();
}

void HomeViewModel::setShowProfileEditor(bool show)
{
    if (showProfileEditor_ == show)
        return;
    showProfileEditor_ = show;
    emit showProfileEditorChanged();
}

void HomeViewModel::setHotkey(const QString &hotkey)
{
    if (hotkey_ == hotkey)
        return;
    hotkey_ = hotkey;
    hotkeyPending_ = true;
    emit hotkeyChanged();
}

void HomeViewModel::setMicMode(const QString &mode)
{
    if (micMode_ == mode)
        return;
    micMode_ = mode;
    config().setMicMode(mode);
    saveInBackground();
    emit micModeChanged();
}

void HomeViewModel::save()
{
    if (hotkeyPending_)
        config().setHotkey(hotkey_);
    if (offlineModePending_)
        config().setOfflineMode(offlineMode_);
    hotkeyPending_ = offlineModePending_ = false;
    saveInBackground();
}

void HomeViewModel::saveInBackground()
{
    QPointer<HomeViewModel> self(this);
    config().saveInBackground([self](bool wrote) {
        if (self)
            self->recordSave(wrote);
    });
}

void HomeViewModel::recordSave(bool wrote)
{
    lastSaveWrote_ = wrote;
    if (!wrote)
        emit saveFailed();
}

void HomeViewModel::reload()
{
    const Config::Values stored = config().snapshot();
    auto assign = [this](auto &member, const auto &value, void (HomeViewModel::*changed)()) {
        if (member == value)
            return;
        member = value;
        emit(this->*changed)();
    };
#define ORVELLA_HOME_RELOAD(type, field, setter) assign(field##_, stored.field, &HomeViewModel::field##Changed);
    ORVELLA_HOME_SAVED_FIELDS(ORVELLA_HOME_RELOAD)
#undef ORVELLA_HOME_RELOAD
    assign(offlineMode_, stored.offlineMode, &HomeViewModel::offlineModeChanged);
    assign(language_, stored.language, &HomeViewModel::languageChanged);
    assign(profession_, stored.profession, &HomeViewModel::professionChanged);
    assign(hotkey_, stored.hotkey, &HomeViewModel::hotkeyChanged);
    assign(micMode_, stored.micMode, &HomeViewModel::micModeChanged);
    assign(professionVocabularyText_, stored.professionVocabulary.join(u", "_s),
           &HomeViewModel::professionVocabularyTextChanged);
    const QStringList words = services_.vocabulary ? services_.vocabulary().sortedWords() : stored.customVocabulary;
    assign(customVocabularyText_, words.join(u", "_s), &HomeViewModel::customVocabularyTextChanged);
    hotkeyPending_ = offlineModePending_ = false;
}

void HomeViewModel::setupOffline()
{
    if (isSettingUpOffline_ || !services_.setUpOnDeviceModel)
        return;
    setSettingUpOffline(true);
    setOfflineSetupProgress(0.1);
    const bool downloaded = services_.isOnDeviceModelDownloaded && services_.isOnDeviceModelDownloaded();
    setOfflineSetupStatus(downloaded ? u"Loading model..."_s : u"Setting up offline mode..."_s);

    if (services_.setOnDeviceProgress) {
        QPointer<HomeViewModel> self(this);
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
    runTask([setUp = services_.setUpOnDeviceModel] { return setUp(); }, QCoreApplication::instance(),
            [self, config](bool loaded) {
                if (self) {
                    self->finishOfflineSetup(loaded);
                } else if (loaded) {
                    config->setOfflineMode(true);
                    config->setLanguage(u"en"_s);
                    config->setOutputMode(u"transcribe"_s);
                    config->saveInBackground();
                }
            });
}

void HomeViewModel::finishOfflineSetup(bool loaded)
{
    if (loaded) {
        setOfflineMode(true);
        setLanguage(u"en"_s);
        setOutputMode(u"transcribe"_s);
        setSettingUpOffline(false);
        setOfflineSetupStatus(QString());
        save();
        return;
    }
    setSettingUpOffline(false);
    setOfflineSetupStatus(kSetupFailed);
    setOfflineMode(false);
}

void HomeViewModel::setOfflineSetupProgress(double progress)
{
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
    normalised.replace(u'\r', u'\n');
    for (const QString &piece : normalised.split(QRegularExpression(u"[,\n]"_s))) {
        const QString word = trimSpacesAndTabs(piece);
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}
