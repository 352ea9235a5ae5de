#pragma once

#include <QDateTime>

#include <optional>

// The quiet period shared by every meeting prompt (the call prompt and the calendar
// notification): at most one prompt is let through per `quietPeriodSeconds`. Lives in memory
// only (the call detector holds the program's one gate); a new launch starts with none.
// Main thread only.
struct MeetingPromptGate
{
    double quietPeriodSeconds = 180.0;
    std::optional<QDateTime> lastPrompt;

    // Passes when no prompt was let through yet or `now` is at least the quiet period after
    // the last one, and then records `now`; otherwise refuses and changes nothing.
    bool allowPrompt(const QDateTime &now)
    {
        if (lastPrompt && double(lastPrompt->msecsTo(now)) < quietPeriodSeconds * 1000.0)
            return false;
        lastPrompt = now;
        return true;
    }
};
