#pragma once

// The main window's services over test doubles, for the models of ui/home and its pages:
// a Config and a vocabulary store on files of a temporary folder, a notification centre of
// its own, a keyring held in a map, and a clock that runs delayed work only when told.
#include "Config.h"
#include "SnippetStore.h"
#include "Stats.h"
#include "FakeMeetingEngine.h"
#include "HomeServices.h"
#include "MeetingTabPage.h"
#include "NotificationCenter.h"
#include "VocabularyStore.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

// Delayed work (HomeServices::afterDelay) runs when advanceTo() passes its time, in time
// order; work whose context is gone is dropped.
class FakeClock
{
public:
    qint64 nowMs = 0;

    void schedule(int delayMs, const QObject *context, std::function<void()> work)
    {
        requestedDelaysMs.push_back(delayMs);
        pending_.push_back({nowMs + delayMs, nextOrder_++, QPointer<const QObject>(context), context != nullptr,
                            std::move(work)});
    }

    void advanceTo(qint64 ms)
    {
        for (;;) {
            auto due = std::min_element(pending_.begin(), pending_.end(), [](const Pending &a, const Pending &b) {
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
            });
            if (due == pending_.end() || due->dueMs > ms)
                break;
            Pending item = std::move(*due);
            pending_.erase(due);
            nowMs = item.dueMs;
            if (!item.hasContext || item.context)
                item.work();
        }
        nowMs = ms;
    }

    std::size_t pendingCount() const { return pending_.size(); }
    std::vector<int> requestedDelaysMs;

private:
    struct Pending
    {
        qint64 dueMs;
        int order;
        QPointer<const QObject> context;
        bool hasContext;
        std::function<void()> work;
    };
    std::vector<Pending> pending_;
    int nextOrder_ = 0;
};

class HomeTestServices
{
public:
    HomeTestServices()
        : config(std::make_unique<Config>(dir.filePath(QStringLiteral("config.json")))),
          vocabulary(std::make_unique<VocabularyStore>(dir.filePath(QStringLiteral("vocabulary2.json")), *config)),
          snippets(std::make_unique<SnippetStore>(dir.filePath(QStringLiteral("snippets.json"))))
    {
    }

    // The services, reading this object's members at call time.
    HomeServices services()
    {
        HomeServices s;
        s.config = config.get();
        s.notifications = &notifications;
        s.keychainLoad = [this](const QString &key) -> std::optional<QString> {
            ++keychainReads;
            auto it = keychain.constFind(key);
            return it == keychain.constEnd() ? std::nullopt : std::optional<QString>(*it);
        };
        s.keychainRemove = [this](const QString &key) { keychain.remove(key); };
        s.vocabulary = [this]() -> VocabularyStore & { return *vocabulary; };
        s.snippets = [this]() -> SnippetStore & { return *snippets; };
        s.afterDelay = [this](int delayMs, const QObject *context, std::function<void()> work) {
            clock.schedule(delayMs, context, std::move(work));
        };
        // The statistics store of the test's home.
        s.dashboard.localToday = [] { return Stats::today(); };
        s.dashboard.days = [](const QDateTime &now) { return Stats::days(now); };
        s.dashboard.streak = [](const QDateTime &now) { return Stats::streak(now); };
        s.dashboard.newestHistory = [](size_t limit) { return Stats::history(limit); };
        s.history.history = [](size_t limit) { return Stats::history(limit); };
        s.meetingPage = meetingTabPage([]() -> MeetingEngine * { return new FakeMeetingEngine; }, {});
        return s;
    }

    // The settings file as a fresh settings object reads it now.
    Config::Values stored() const
    {
        vocabulary->waitForWrites();
        config->flush();
        return Config(config->path()).snapshot();
    }
    QByteArray configBytes() const
    {
        config->flush();
        QFile file(config->path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<Config> config;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<SnippetStore> snippets;
    NotificationCenter notifications;
    QHash<QString, QString> keychain;
    int keychainReads = 0;
    FakeClock clock;
};
