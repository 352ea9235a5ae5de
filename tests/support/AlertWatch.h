#pragma once

#include "TestEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

// The alerts the program shows, as a screen reader hears them (tests/app/data/alert_watch.py),
// for as long as the object lives: a toast shown for two seconds is heard as surely as an error
// that stays.
class AlertWatch
{
public:
    bool start()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORVELLA_ALERT_WATCH), QStringLiteral("Orvella")});
        return process_.waitForStarted(30'000)
            && TestEnvironment::waitFor([this] { return readLines(), started_; }, std::chrono::seconds(60));
    }
    ~AlertWatch()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10'000))
            process_.kill();
    }

    // The alerts heard so far, oldest first.
    QStringList alerts()
    {
        readLines();
        return alerts_;
    }
    qsizetype count() { return alerts().size(); }
    // Whether `text` is heard after the first `since` alerts, waiting up to `bound`.
    bool heard(const QString &text, qsizetype since, std::chrono::milliseconds bound = std::chrono::seconds(90))
    {
        return TestEnvironment::waitFor([&] { return alerts().mid(since).contains(text); }, bound);
    }
private:
    void readLines()
    {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == QLatin1String("watching"))
                started_ = true;
            else if (line.startsWith(QLatin1String("alert|")))
                alerts_.append(line.mid(6));
        }
    }

    QProcess process_;
    QStringList alerts_;
    bool started_ = false;
};
