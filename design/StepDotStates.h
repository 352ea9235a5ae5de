#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// What each dot of StepDots shows, and the row's accessibility label.
class StepDotStates final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Done: a small ink dot; Current: the ink pill; Upcoming: a small pale dot.
    enum class State { Done, Current, Upcoming };
    Q_ENUM(State)

    // A `current` at or beyond the last dot makes every dot Done; a negative one every dot
    // Upcoming.
    Q_INVOKABLE static State state(int index, int current);
    // "Step 2 of 5" for current 1 and total 5; plain decimal integers without grouping.
    Q_INVOKABLE static QString label(int current, int total);

    static StepDotStates *create(QQmlEngine *, QJSEngine *) { return new StepDotStates; }

private:
    explicit StepDotStates(QObject *parent = nullptr) : QObject(parent) {}
};
