#pragma once

#include "LanguageListModel.h"
#include "OnboardingSteps.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class OnboardingState;
struct OnboardingServices;

// The language step (2): the Auto-detect card, a search over the 19 languages and their grid.
// Choosing a card stores the language (or "auto"), profession "other" and dictation mode
// "personal", saves the settings (a save that fails is told, the choice kept for the run), sets
// the preference "onboarding_picked_language" and, 0.18 s later, moves the run to step 4. A
// second choice within the pause is the one stored. `selected` starts at the language in effect
// (the stored one, "auto" by default), so that a choice made before shows as made when the user
// comes back; a code no card has checks none. Main thread only.
class LanguageStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(LanguageListModel *languages READ languages CONSTANT)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY queryChanged)

public:
    static constexpr int moveOnDelayMs = 180;

    LanguageStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent = nullptr);
    static QObject *create(const OnboardingServices &services, OnboardingState *host);
    // Every language's names and badge in the fonts of its card (LanguageCard.qml).
    static QList<OnboardingTextSample> textSamples();

    QString query() const { return query_; }
    void setQuery(const QString &query);
    QString selected() const { return selected_; }
    LanguageListModel *languages() const { return languages_; }
    bool noMatch() const { return languages_->rowCount() == 0; }

    Q_INVOKABLE void select(const QString &id);

signals:
    void queryChanged();
    void selectedChanged();

private:
    OnboardingState *const state_;
    const OnboardingServices &services_;
    LanguageListModel *const languages_;
    QString query_;
    QString selected_;
};
