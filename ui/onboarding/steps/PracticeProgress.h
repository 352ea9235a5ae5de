#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the practice step keeps from one visit to the next: the attempt's state and whether the
// hotkey is held. It belongs to the onboarding's shared state (it outlives every step view), so
// a transcription that finishes after the step was left still lands here. Main thread only.
class PracticeProgress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the onboarding state")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isKeyPressed READ isKeyPressed NOTIFY isKeyPressedChanged)

public:
    // `Failed` is never set by the step; it is shown like `Idle`.
    enum class State { Idle, Recording, Processing, Success, Failed };
    Q_ENUM(State)

    explicit PracticeProgress(QObject *parent = nullptr) : QObject(parent) {}

    State state() const { return state_; }
    void setState(State state)
    {
        if (state_ != state) {
            state_ = state;
            emit stateChanged();
        }
    }
    bool isKeyPressed() const { return keyPressed_; }
    void setKeyPressed(bool pressed)
    {
        if (keyPressed_ != pressed) {
            keyPressed_ = pressed;
            emit isKeyPressedChanged();
        }
    }

signals:
    void stateChanged();
    void isKeyPressedChanged();

private:
    State state_ = State::Idle;
    bool keyPressed_ = false;
};
