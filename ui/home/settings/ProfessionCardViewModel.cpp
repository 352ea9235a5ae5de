/*
 * Shows the profession, mode and profile details held in Config and writes changes through the
 * service callbacks. A new profession goes to its setter first, then the details kept for the old
 * one are cleared, the profile is synced and a toast appears. The profile editor is a child object
 * that exists only while open; it writes through this card's setSetting and reports back on saving
 * and closing. Callbacks are tested before use, so one left unset skips just its own step, but
 * config must be set.
 */
#include "ProfessionCardViewModel.h"

#include "Config.h"
#include "HomeServices.h"
#include "HomeViewModel.h"
#include "SettingsTab.h"
#include "ProfessionData.h"
#include "SettingsCardModels.h"

using namespace Qt::StringLiterals;

ProfessionCardViewModel::ProfessionCardViewModel(ProfessionCardServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
{
    // Everything shown is read from Config: its changes, whoever made them (the tray's mode
    // switch, onboarding, another program), are the card's.
    Config *config = services_.config;
    // The summary starts with the profession's name but is announced by detailsChanged, so a new
    // profession has to emit both signals.
    connect(config, &Config::professionChanged, this, [this] {
        emit professionChanged();
        emit detailsChanged();
    });
    connect(config, &Config::dictationModeChanged, this, &ProfessionCardViewModel::modeChanged);
    connect(config, &Config::professionSpecialtiesChanged, this, &ProfessionCardViewModel::detailsChanged);
    connect(config, &Config::dictationTypesChanged, this, &ProfessionCardViewModel::detailsChanged);
}

// The callbacks hold guarded pointers, so one that runs after the page or its settings model is
// gone does nothing. The card is created without a parent, which leaves its ownership to the
// caller.
QObject *ProfessionCardViewModel::make(const HomeServices &services, SettingsTab *page)
{
    QPointer<SettingsTab> tab = page;
    QPointer<HomeViewModel> vm = page->vm();
    ProfessionCardServices card;
    card.config = services.config;
    card.setProfession = [vm](const QString &id) { if (vm) vm->setProfession(id); };
    card.setDictationMode = [vm](const QString &mode) { if (vm) vm->setDictationMode(mode); };
    card.setShowProfileEditor = [vm](bool show) { if (vm) vm->setShowProfileEditor(show); };
    card.setSetting = settingsCardPorts(services, page).setSetting;
    card.presentToast = [tab](const QString &text) { if (tab) tab->presentToast(text); };
    card.syncProfile = services.syncProfile;
    return new ProfessionCardViewModel(std::move(card));
}

QString ProfessionCardViewModel::profession() const
{
    return services_.config->profession();
}

QStringList ProfessionCardViewModel::professionLabels() const
{
    QStringList labels;
    for (const ProfileOptions::Option &option : ProfileOptions::professions())
        labels.append(option.title);
    // Added at the end so the professions keep their row numbers. professionIndex returns
    // options.size() for this row: with eleven professions they are rows 0 to 10 and "Not set" is
    // row 11.
    if (profession().isEmpty())
        labels.append(ProfileOptions::notSet.title);
    return labels;
}

int ProfessionCardViewModel::professionIndex() const
{
    const QString current = profession();
    const QList<ProfileOptions::Option> &options = ProfileOptions::professions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i).id == current)
            return int(i);
    }
    // "Not set" while empty; a stored value outside the table works as the default profile,
    // which is Other's.
    if (current.isEmpty())
        return int(options.size());
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i).id == u"other")
            return int(i);
    }
    // Reached only when the stored value is unknown and the table has no "other" entry: no row is
    // selected.
    return -1;
}

QString ProfessionCardViewModel::capitalizedWords(const QString &text)
{
    // Lowering everything first means capitals inside a word are lost: "UI designer" becomes "Ui
    // Designer". Only white space starts a new word, so "x-ray" becomes "X-ray".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// Each non-empty list becomes one part, and only existing parts are joined, so no stray separator
// appears. Specialties A and B with dictation type C give "A, B · C"; without specialties the
// result is just "C".
QString ProfessionCardViewModel::profileDetails(const QStringList &specialties, const QStringList &dictationTypes)
{
    QStringList parts;
    if (!specialties.isEmpty()) {
        QStringList labels;
        for (const QString &id : specialties)
            labels.append(ProfessionData::specialtyLabel(id));
        parts.append(labels.join(u", "_s));
    }
    if (!dictationTypes.isEmpty()) {
        QStringList labels;
        for (const QString &id : dictationTypes)
            labels.append(ProfessionData::dictationTypeLabel(id));
        parts.append(labels.join(u", "_s));
    }
    return parts.join(u" · "_s);
}

QString ProfessionCardViewModel::summary() const
{
    const Config &config = *services_.config;
    const QString name = capitalizedWords(ProfessionData::displayName(config.profession()));
    const QString details = profileDetails(config.professionSpecialties(), config.dictationTypes());
    return details.isEmpty() ? name : name + u" · "_s + details;
}

bool ProfessionCardViewModel::showsModeRow() const
{
    const QString current = profession();
    // The mode row is hidden while no profession is set and for "other".
    return !current.isEmpty() && current != u"other";
}

int ProfessionCardViewModel::modeIndex() const
{
    // Anything but "work", an empty value included, counts as personal.
    return services_.config->dictationMode() == u"work" ? 0 : 1;
}

QString ProfessionCardViewModel::modeExplanation() const
{
    return modeIndex() == 0 ? u"Professional context active — vocabulary and formatting tailored to your role"_s
                            : u"Personal mode — regular Orvella, no profession-specific processing"_s;
}

QString ProfessionCardViewModel::detailsLine() const
{
    const QString details = profileDetails(services_.config->professionSpecialties(), services_.config->dictationTypes());
    return details.isEmpty() ? detailsHint : details;
}

void ProfessionCardViewModel::selectProfession(int index)
{
    const QList<ProfileOptions::Option> &options = ProfileOptions::professions();
    if (index < 0 || index >= options.size())
        return;  // "Not set" cannot be chosen again
    const QString chosen = options.at(index).id;
    // Choosing the current profession again must stop here, as going on would wipe its stored
    // details.
    if (chosen == profession())
        return;
    if (services_.setProfession)
        services_.setProfession(chosen);
    professionDidChange(chosen);
}

// Clears what was stored for the previous profession. The clearing comes before syncProfile, which
// starts with the settings as they are at that moment.
void ProfessionCardViewModel::professionDidChange(const QString &chosen)
{
    setSetting(u"professionSpecialties"_s, QStringList());
    setSetting(u"professionRole"_s, QString());
    setSetting(u"dictationTypes"_s, QStringList());
    // Practice areas are reset only when "lawyer" is chosen; a switch to another profession leaves
    // the stored list as it is.
    if (chosen == u"lawyer")
        setSetting(u"lawyerPracticeAreas"_s, QStringList());
    if (services_.syncProfile)
        services_.syncProfile();
    if (services_.presentToast)
        services_.presentToast(u"Profession: "_s + ProfileOptions::toastLabel(chosen));
}

void ProfessionCardViewModel::selectMode(int index)
{
    if (index < 0 || index > 1)
        return;
    const QString mode = index == 0 ? u"work"_s : u"personal"_s;
    // Compared with the stored text, not with modeIndex. If the stored mode is empty, the row
    // already shows index 1, yet picking 1 still stores "personal".
    if (mode == services_.config->dictationMode())
        return;
    if (services_.setDictationMode)
        services_.setDictationMode(mode);
    if (services_.presentToast)
        services_.presentToast(mode == u"work" ? u"Professional mode"_s : u"Personal mode"_s);
}

void ProfessionCardViewModel::openProfileEditor()
{
    // One editor at a time: a second request keeps the open one and the selections made in it.
    if (editor_)
        return;
    // The editor gets the profession as it is now and keeps it while open. Both callbacks capture
    // this card, which is also the editor's parent and so deletes it at the latest in its own
    // destruction.
    editor_ = new ProfileEditorViewModel(
        profession(), *services_.config, [this](const QString &setting, const QVariant &value) { setSetting(setting, value); },
        [this] { profileEditorDidSave(); }, this);
    connect(editor_, &ProfileEditorViewModel::closeRequested, this, &ProfessionCardViewModel::closeProfileEditor);
    if (services_.setShowProfileEditor)
        services_.setShowProfileEditor(true);
    emit editorChanged();
}

void ProfessionCardViewModel::closeProfileEditor()
{
    if (!editor_)
        return;
    // Deletion is deferred because this slot can run inside the editor's own done(), through
    // closeRequested; deleting at once would destroy the object while its method is still running.
    // Clearing the pointer right away makes editor() return null before editorChanged is emitted
    // and lets a new editor open.
    editor_->deleteLater();
    editor_ = nullptr;
    if (services_.setShowProfileEditor)
        services_.setShowProfileEditor(false);
    emit editorChanged();
}

void ProfessionCardViewModel::setSetting(const QString &setting, const QVariant &value)
{
    if (services_.setSetting)
        services_.setSetting(setting, value);
}

void ProfessionCardViewModel::profileEditorDidSave()
{
    // Runs from the editor's done() after the selections have been passed to setSetting, so the
    // sync starts after those writes.
    if (services_.syncProfile)
        services_.syncProfile();
}
