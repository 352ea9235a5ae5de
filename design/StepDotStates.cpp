#include "StepDotStates.h"

StepDotStates::State StepDotStates::state(int index, int current)
{
    if (index == current)
        return State::Current;
    return index < current ? State::Done : State::Upcoming;
}

QString StepDotStates::label(int current, int total)
{
    // QString::number never groups digits; long long keeps current + 1 from overflowing.
    return QStringLiteral("Step ") + QString::number(qint64(current) + 1) + QStringLiteral(" of ")
           + QString::number(total);
}
