/*
 * Lets a test drive onboarding code against in-memory stores and a real BackendClient, then
 * inspect what was stored, queued or sent. services() hands out callbacks that queue work in
 * pending, and runBackgroundWork() runs that work, whose client calls end up as requests on the
 * fake server. The callbacks and the client's token functions capture this, so the object must
 * stay in place and outlive all of them.
 */
#pragma once

#include "BackendClient.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "NotificationCenter.h"
#include "OnboardingServices.h"

#include <QMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The onboarding's services over fakes: a keyring in memory and a backend client of its own on
// the fake HTTP server (which registers once, then answers every report with 200). Background
// work is kept until runBackgroundWork() runs it, one item after another, off the main thread.
struct OnboardingTestBackend
{
    OnboardingTestBackend()
    {
        server.reply("POST", "/api/v1/register", {.status = 200, .body = R"({"token":"t1"})"});
        for (const char *path : {"/api/v1/event", "/api/v1/contact-email", "/api/v1/profile"})
            server.reply("POST", path, {.status = 200, .body = "{}"});
        client = std::make_unique<BackendClient>(BackendClient::Params{
            .origin = QString::fromStdString(server.origin()),
            .nowSecs = [] { return 0.0; },
            .loadToken = [this] {
                // Queued work uses the client on the worker thread, so both token callbacks take
                // the mutex.
                std::lock_guard lock(mutex);
                return token;
            },
            .saveToken = [this](const QString &value) {
                std::lock_guard lock(mutex);
                token = value;
            },
        });
    }

    OnboardingServices services()
    {
        OnboardingServices s;
        s.config = []() -> Config & { return Config::shared(); };
        s.setPreference = [this](const QString &key, bool value) { preferences.insert(key, value); };
        s.post = [](const QString &name) { NotificationCenter::shared().post(name); };
        s.keychainLoad = [this](const QString &key) {
            // A missing key gives nullopt, while a stored empty string comes back as a value.
            return keyring.contains(key) ? std::optional<QString>(keyring.value(key)) : std::nullopt;
        };
        s.keychainSave = [this](const QString &key, const QString &value) { keyring.insert(key, value); };
        s.backend = [this]() -> BackendClient & { return *client; };
        s.runInBackground = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
        return s;
    }

    void runBackgroundWork()
    {
        std::vector<std::function<void()>> work;
        // Emptying pending first means work queued by a running item waits for the next call
        // instead of growing the vector being looped over.
        work.swap(pending);
        std::thread worker([&work] {
            for (auto &w : work)
                w();
        });
        // Joining blocks the caller until every item has returned, so its requests can be checked
        // straight afterwards.
        worker.join();
    }

    // Declared before client, so it is destroyed after it.
    FakeHttpServer server;
    std::unique_ptr<BackendClient> client;
    std::mutex mutex;
    std::optional<QString> token;
    QMap<QString, QString> keyring;
    QMap<QString, bool> preferences;
    std::vector<std::function<void()>> pending;
};
