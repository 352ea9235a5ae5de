#pragma once

#include "OnboardingSteps.h"
#include "WelcomeDemo.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class OnboardingState;
struct OnboardingServices;

// The welcome step (1): "Talk, and it types.", the looping demonstration (WelcomeDemo) and the
// way on: "Let’s go", or the hotkey pressed in our window. Key presses reach keyPressed() from
// the step's view: the configured key, either side, moves on (a stored "fn" is watched as
// Control, as the hotkey listener does); other keys held at the same time do not matter;
// releases do nothing. The demonstration's time counts from the model's making, every 20 ms
// while the step shows. Main thread only.
class WelcomeStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString hotkeyLabel READ hotkeyLabel CONSTANT)
    Q_PROPERTY(int cycle READ cycle NOTIFY frameChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY frameChanged)
    Q_PROPERTY(QString appIcon READ appIcon NOTIFY frameChanged)     // "image://callicon/..." or empty
    Q_PROPERTY(QString appSymbol READ appSymbol NOTIFY frameChanged)
    Q_PROPERTY(QColor appSymbolColor READ appSymbolColor NOTIFY frameChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY frameChanged)
    Q_PROPERTY(bool showText READ showText NOTIFY frameChanged)
    Q_PROPERTY(QString typedText READ typedText NOTIFY frameChanged)
    Q_PROPERTY(bool caretVisible READ caretVisible NOTIFY frameChanged)
    // False while the step cannot be seen (its window minimised or hidden): the demonstration's
    // timer then stops; its time still counts, so it goes on where it would have been.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    WelcomeStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent = nullptr);
    static QObject *create(const OnboardingServices &services, OnboardingState *host);

    QString subtitle() const { return subtitle_; }
    QString hotkeyLabel() const { return hotkeyLabel_; }
    int cycle() const { return frame_.cycle; }
    QString appName() const;
    QString appIcon() const;
    QString appSymbol() const;
    QColor appSymbolColor() const;
    bool listening() const { return frame_.phase == WelcomeDemo::Phase::Listening; }
    bool showText() const { return frame_.showText; }
    QString typedText() const;
    bool caretVisible() const { return frame_.caretVisible; }
    bool onScreen() const { return onScreen_; }
    void setOnScreen(bool onScreen);

    // The demonstration at `seconds` after the step appeared (the timer calls it).
    void showFrameAt(double seconds);
    // A key pressed in our window (a Qt::Key); true when it was the hotkey and the step moves on.
    Q_INVOKABLE bool keyPressed(int key);
    // "Let’s go" and the hotkey: once, to step 2.
    Q_INVOKABLE void advance();

    static QString subtitleFor(const QString &hotkey);
    // Whether a Qt key is the stored hotkey's key (either side).
    static bool isHotkey(const QString &hotkey, int key);

signals:
    void frameChanged();
    void onScreenChanged();

private:
    const WelcomeDemo::Entry &entry() const;

    OnboardingState *const state_;
    const QString hotkey_;
    const QString hotkeyLabel_;
    const QString subtitle_;
    QList<QString> icons_; // per entry, looked up once
    WelcomeDemo::Frame frame_;
    QElapsedTimer clock_;
    QTimer ticker_;
    bool advanced_ = false;
    bool onScreen_ = true;
};
