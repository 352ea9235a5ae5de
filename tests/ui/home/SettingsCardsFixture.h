/*
 * Lends the settings cards a set of ports whose effects a test can read back. SetUp makes a fresh
 * folder with a real Config and view model in it; ports() then wires closures to these and to the
 * recording members. SetUp has to run first, because ports() copies the Config pointer as it
 * stands. The closures capture the fixture, so the ports must not outlive it. Device, secrets and
 * offlineSupported are read when a closure is called, so a test may change them after ports() has
 * returned.
 */
#pragma once

// The settings cards over fakes: a settings file of the test's own, a settings model that is a
// handful of fields for the named setters, the real one for the rest (its failed write is told
// as the page tells it), and recorders for toasts, posts, keyring deletions and opened links.
#include "Config.h"
#include "HomeViewModel.h"
#include "NotificationCenter.h"
#include "SettingsCardPorts.h"
#include "SettingsTexts.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

class SettingsCardsFixture : public ::testing::Test {
protected:
    struct FakeSettingsModel {
        QString hotkey = QStringLiteral("ctrl_l");
        QString outputMode = QStringLiteral("transcribe");
        bool offlineMode = false;
        bool voiceIsolation = false;
        int saves = 0;
        int setupsStarted = 0;
    };

    void SetUp() override
    {
        // The counter is static, so successive fixtures in one process get cards-0, cards-1 and so
        // on. A new process starts at 0 again, which is why the folder is emptied before use.
        dir = TestEnvironment::home() + QStringLiteral("/cards-%1").arg(counter++);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        config = std::make_unique<Config>(dir + QStringLiteral("/config.json"));
        HomeServices services;
        services.config = config.get();
        services.notifications = &notifications;
        settings = std::make_unique<HomeViewModel>(services);
        // A failed save lands in the same vector as the cards' own toasts, so a test sees both in
        // the order they were told.
        QObject::connect(settings.get(), &HomeViewModel::saveFailed, settings.get(),
                         [this] { toasts.push_back(SettingsTexts::saveFailed); });
    }

    SettingsCardPorts ports()
    {
        SettingsCardPorts p;
        auto *m = &model;
        p.setSetting = [this](const QString &setting, const QVariant &value) {
            EXPECT_TRUE(settings->setSetting(setting, value)) << setting.toStdString();
        };
        // The named setters store in Config, as the settings model's do, and count saves.
        p.setHotkey = [this, m](const QString &key) {
            m->hotkey = key;
            config->setHotkey(key);
        };
        p.setOutputMode = [this, m](const QString &mode) { m->outputMode = mode; save(); };
        p.setOfflineMode = [m](bool on) { m->offlineMode = on; };
        p.setVoiceIsolation = [this, m](bool on) {
            m->voiceIsolation = on;
            config->setVoiceIsolation(on);
            save();
        };
        p.startOfflineSetup = [m] { ++m->setupsStarted; };
        p.save = [this] { save(); };
        p.presentToast = [this](const QString &text) { toasts.push_back(text); };
        p.config = config.get();
        p.notifications = &notifications;
        p.post = [this](const QString &name, const QVariant &object) { posts.push_back({name, object}); };
        p.loadSecret = [this](const QString &key) -> std::optional<QString> {
            // An absent key gives nullopt, while a key stored with an empty value gives an
            // optional that holds an empty string.
            if (!secrets.contains(key))
                return std::nullopt;
            return secrets.value(key);
        };
        p.removeSecret = [this](const QString &key) {
            // Recorded before the removal and whether or not the key exists: removed lists what
            // was asked for, in order and with repeats.
            removed.push_back(key);
            secrets.remove(key);
        };
        p.openUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
        p.inputDevice = [this] { return device; };
        p.offlineSupported = [this] { return offlineSupported; };
        p.voiceProfilePath = dir + QStringLiteral("/voice_profile.json");
        p.calendarsFolder = dir + QStringLiteral("/calendars");
        p.applicationVersion = QString();
        p.developerOptions = false;
        return p;
    }

    void save() { ++model.saves; }

    struct Post {
        QString name;
        QVariant object;
    };

    static inline int counter = 0;
    QString dir;
    // Declared before settings, so the view model that holds a plain pointer to it is destroyed
    // first.
    std::unique_ptr<Config> config;
    std::unique_ptr<HomeViewModel> settings;
    NotificationCenter notifications;
    FakeSettingsModel model;
    std::vector<QString> toasts;
    std::vector<Post> posts;
    QMap<QString, QString> secrets;
    std::vector<QString> removed;
    std::vector<QUrl> opened;
    InputDeviceFacts device;
    bool offlineSupported = true;
};
