#pragma once

#include "Config.h"
#include "ProfileEditorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the profession card works with. The program passes the settings model's setters and the
// page's toast; tests pass their own. The card reads Config and changes it only through the
// settings model's setters (SettingsCardPorts.h says why).
struct ProfessionCardServices {
    Config *config = nullptr;  // read only
    // The settings model's field `setting` takes the value, which is stored and saved (as
    // SettingsCardPorts::setSetting): the profile details.
    std::function<void(const QString &setting, const QVariant &value)> setSetting;
    // The settings model's profession setter: makes the profession's starter vocabulary the
    // profession vocabulary and saves (Config then holds the new profession).
    std::function<void(const QString &)> setProfession;
    // The settings model's dictation-mode setter (saves).
    std::function<void(const QString &)> setDictationMode;
    std::function<void(const QString &)> presentToast;
    // Starts the profile sync with the settings as they are now (HomeServices::syncProfile).
    std::function<void()> syncProfile;
    // Mirrors whether the profile editor is open (the settings model's showProfileEditor).
    std::function<void(bool)> setShowProfileEditor;
};

// The "Profession & mode" card: the profession picker with its summary, the mode row and the
// "Edit profile details" button that opens the profile editor. It reads the profession, the
// mode and the profile details from Config and announces their changes when Config does,
// whoever changed them. Main thread only.
struct HomeServices;
class SettingsTab;

class ProfessionCardViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(QStringList professionLabels READ professionLabels NOTIFY professionChanged)
    Q_PROPERTY(int professionIndex READ professionIndex NOTIFY professionChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY detailsChanged)
    Q_PROPERTY(bool showsModeRow READ showsModeRow NOTIFY professionChanged)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeChanged)
    Q_PROPERTY(QString modeExplanation READ modeExplanation NOTIFY modeChanged)
    Q_PROPERTY(QString detailsLine READ detailsLine NOTIFY detailsChanged)
    Q_PROPERTY(bool detailsIsHint READ detailsIsHint NOTIFY detailsChanged)
    Q_PROPERTY(ProfileEditorViewModel *editor READ editor NOTIFY editorChanged)

public:
    explicit ProfessionCardViewModel(ProfessionCardServices services, QObject *parent = nullptr);
    // Over the page's settings model, toast and the window's profile sync (the card table).
    static QObject *make(const HomeServices &services, SettingsTab *page);

    static inline const QString detailsHint =
        QStringLiteral("Add your role, specialties, and what you dictate for better accuracy");

    // The eleven professions, then "Not set" while none is chosen.
    QStringList professionLabels() const;
    int professionIndex() const;
    QString summary() const;
    bool showsModeRow() const;
    int modeIndex() const;  // 0 "Professional" ("work"), 1 "Personal"
    QString modeExplanation() const;
    // The profile details, or detailsHint while no specialty and no kind of dictation is stored.
    QString detailsLine() const;
    bool detailsIsHint() const { return detailsLine() == detailsHint; }
    // The open profile editor, or null.
    ProfileEditorViewModel *editor() const { return editor_; }

    // The specialties and kinds of dictation as shown in both summaries ("" when none).
    static QString profileDetails(const QStringList &specialties, const QStringList &dictationTypes);
    // "software developer" -> "Software Developer".
    static QString capitalizedWords(const QString &text);

    Q_INVOKABLE void selectProfession(int index);
    Q_INVOKABLE void selectMode(int index);
    Q_INVOKABLE void openProfileEditor();
    // The sheet was closed without "Done": nothing is stored.
    Q_INVOKABLE void closeProfileEditor();

signals:
    void professionChanged();
    void modeChanged();
    void detailsChanged();
    void editorChanged();

private:
    void professionDidChange(const QString &profession);
    void profileEditorDidSave();
    void setSetting(const QString &setting, const QVariant &value);
    QString profession() const;

    ProfessionCardServices services_;
    QPointer<ProfileEditorViewModel> editor_;
};
