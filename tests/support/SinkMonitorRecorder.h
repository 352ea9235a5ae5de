#pragma once

// What the session's speakers play: everything played to the default sink (the null sink
// "orvella_sink" of tests/support/test-session) recorded from its monitor with parec, as mono
// 32-bit float samples at 44100 Hz.
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <cstring>
#include <vector>

class SinkMonitorRecorder
{
public:
    static constexpr int rate = 44100;

    // Starts recording into a file of the test's home; `name` tells two recordings apart.
    explicit SinkMonitorRecorder(const QString &name = QStringLiteral("recording"))
    {
        path_ = TestEnvironment::home() + QStringLiteral("/") + name + QStringLiteral(".raw");
        QFile::remove(path_);
        process_.setStandardOutputFile(path_);
        process_.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=orvella_sink.monitor"), QStringLiteral("--format=float32le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                        QStringLiteral("--latency-msec=10")});
        started_ = process_.waitForStarted(5000);
        // parec records once its stream is up: wait for the first bytes of silence.
        started_ = started_ && TestEnvironment::waitFor([this] { return QFile(path_).size() > 0; });
    }

    bool started() const { return started_; }

    // Waits until `seconds` more of sound were recorded from now: what was played before this
    // call is then in the recording whole, however late the server hands it on.
    bool recordFor(double seconds)
    {
        const qint64 until = QFile(path_).size() + qint64(seconds * rate) * qint64(sizeof(float));
        return TestEnvironment::waitFor([&] { return QFile(path_).size() >= until; });
    }

    // What was recorded so far; the recording goes on.
    std::vector<float> samples() const
    {
        const QByteArray bytes = TestEnvironment::readFile(path_);
        std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
        memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    // Ends the recording and gives its samples.
    std::vector<float> stop()
    {
        process_.terminate();
        process_.waitForFinished(5000);
        return samples();
    }

private:
    QString path_;
    QProcess process_;
    bool started_ = false;
};
