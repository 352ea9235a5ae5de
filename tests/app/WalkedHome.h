#pragma once

// What the walks over every window of the running program start from (the screen-reader walk,
// the held-key walk): a home whose pages have something to show, fakes for the desktop's opener
// and settings panel, a model's answer, and a program the call detector takes for a call.
#include "DataFolder.h"
#include "TestEnvironment.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1Char>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

#include <memory>
#include <string>

namespace WalkedHome {

// How much of each saved thing the pages show: by default a user's amount, more rows than a
// list shows at once on any screen.
struct Amounts {
    int rules = 40;
    int snippets = 50;
    int meetings = 300;
    int linesPerMeeting = 60;
    int dictations = 40;
};

// The saved things the pages show: rules, snippets, dictations and meetings.
inline void seed(const Amounts &amounts)
{
    using namespace Qt::StringLiterals;
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    QJsonArray rules;
    for (int i = 0; i < amounts.rules; ++i)
        rules.append(QJsonObject{{u"id"_s, newId()},
                                 {u"word"_s, u"Term%1"_s.arg(i, 2, 10, QLatin1Char('0'))},
                                 {u"variants"_s, QJsonArray{u"spoken %1"_s.arg(i, 2, 10, QLatin1Char('0'))}},
                                 {u"source"_s, u"manual"_s}, {u"addedAt"_s, u"2026-12-01T10:00:00Z"_s}, {u"hits"_s, 0}});
    TestEnvironment::writeFile(DataFolder::filePath(u"vocabulary2.json"_s), QJsonDocument(rules).toJson());
    QJsonArray snippets;
    for (int i = 0; i < amounts.snippets; ++i)
        snippets.append(QJsonObject{{u"id"_s, newId()},
                                    {u"trigger"_s, u"my address %1"_s.arg(i)}, {u"body"_s, u"%1 Main Street"_s.arg(i)},
                                    {u"addedAt"_s, u"2026-12-01T10:00:00Z"_s}, {u"hits"_s, 0}});
    TestEnvironment::writeFile(DataFolder::filePath(u"snippets.json"_s), QJsonDocument(snippets).toJson());
    QJsonArray history;
    for (int i = 0; i < amounts.dictations; ++i) {
        const QString text = u"Dictation number %1 of the day"_s.arg(i);
        history.append(QJsonObject{{u"entry_id"_s, newId()},
                                   {u"ts"_s, u"2026-12-%1T%2:%3:00Z"_s.arg(1 + i / 10 % 28, 2, 10, QLatin1Char('0'))
                                                 .arg(9 + i / 280 % 10, 2, 10, QLatin1Char('0'))
                                                 .arg(i % 60, 2, 10, QLatin1Char('0'))},
                                   {u"words"_s, 5}, {u"wpm"_s, 60.0}, {u"duration"_s, 5.0},
                                   {u"text_preview"_s, text}, {u"full_text"_s, text}, {u"synced"_s, false}});
    }
    TestEnvironment::writeFile(DataFolder::filePath(u"stats.json"_s),
                               QJsonDocument(QJsonObject{{u"total_words"_s, 5 * amounts.dictations},
                                                         {u"total_sessions"_s, amounts.dictations},
                                                         {u"total_duration_secs"_s, 5.0 * amounts.dictations},
                                                         {u"daily"_s, QJsonObject{}}, {u"history"_s, history}})
                                   .toJson());
    for (int k = 0; k < amounts.meetings; ++k) {
        QByteArray lines;
        for (int j = 0; j < amounts.linesPerMeeting; ++j)
            lines += QStringLiteral("**[%1:%2] Speaker %3:** Line %4 of the budget review.\n\n")
                         .arg(j * 9 / 60).arg(j * 9 % 60, 2, 10, QLatin1Char('0')).arg(1 + j % 2).arg(j).toUtf8();
        const QByteArray subject = "Budget review " + QByteArray::number(k);
        // A meeting a day from March 2, 2026 on, each at 3 PM.
        const QString start = QDate(2026, 3, 2).addDays(k).toString(u"yyyy-MM-dd"_s);
        TestEnvironment::writeFile(
            DataFolder::filePath(u"meetings/meeting_%1_15-00-00.md"_s.arg(start)),
            "# " + subject + "\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 12:10  \n\n## Transcript\n\n" + lines
                + "\n<!-- MURMO_META\nsubject: " + subject + "\nduration: 12:10\nsegments: "
                + QByteArray::number(amounts.linesPerMeeting)
                + "\nspeakers: 2\ntemplate: general\nmode: meeting\nMURMO_META -->\n");
    }
}

// The desktop's opener and its settings panel in `folder` (put first on the program's PATH):
// whatever the program hands them is written down in `opened`, one a line.
inline void installOpeners(const QString &folder, const QString &opened)
{
    using namespace Qt::StringLiterals;
    for (const QString &opener : {u"xdg-open"_s, u"gnome-control-center"_s}) {
        const QString path = folder + u'/' + opener;
        TestEnvironment::writeFile(path, "#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$1\" >>'" + QFile::encodeName(opened) + "'\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
}

// A Gemini reply whose text is `text`.
inline std::string geminiAnswer(const std::string &text)
{
    using namespace Qt::StringLiterals;
    return QJsonDocument(QJsonObject{{u"candidates"_s,
                                      QJsonArray{QJsonObject{{u"content"_s,
                                                              QJsonObject{{u"parts"_s,
                                                                           QJsonArray{QJsonObject{
                                                                               {u"text"_s, QString::fromStdString(text)}}}}}}}}}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// A program that plays and records as the Zoom client does: the call detector sees a call.
inline std::unique_ptr<QProcess> startAsZoom(const QString &program, const QStringList &arguments)
{
    using namespace Qt::StringLiterals;
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary=zoom"_s);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

} // namespace WalkedHome
