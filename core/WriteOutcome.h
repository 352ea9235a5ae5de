#pragma once

#include <QString>

#include <functional>

// What became of the write of one of the user's files: written, or why not. A store hands it
// to whoever asked for the change (on the main thread), and the page says it in its own words.
struct WriteOutcome {
    QString fileName;  // the file as the user finds it in the data folder ("vocabulary2.json")
    QString failure;   // empty: written; else the system's reason ("Permission denied")

    bool written() const { return failure.isEmpty(); }

    // `headline` and why: "Couldn't save the rule: vocabulary2.json could not be written
    // (Permission denied)." Empty when written.
    QString userText(const QString &headline) const
    {
        if (written())
            return {};
        return QStringLiteral("%1: %2 could not be written (%3).").arg(headline, fileName, failure);
    }
};

// Who hears of a write: called on the main thread with the write's outcome.
using WriteReceiver = std::function<void(const WriteOutcome &)>;
