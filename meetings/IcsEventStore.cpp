#include "IcsEventStore.h"

#include "AppLog.h"
#include "IcsCalendarFile.h"
#include "KeychainHelper.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QStringList defaultFolders()
{
    return {QDir::homePath() + u"/.murmo/calendars"_s,
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + u"/evolution/calendar"_s};
}

QStringList keyringEmails()
{
    QStringList emails;
    for (const QString &key : {u"google_user_email"_s, u"contact_email"_s}) {
        if (const auto value = KeychainHelper::load(key); value && !value->trimmed().isEmpty())
            emails << value->trimmed();
    }
    return emails;
}

} // namespace

IcsEventStore::IcsEventStore() : IcsEventStore(Environment{}) {}

IcsEventStore::IcsEventStore(Environment environment) : environment_(std::move(environment))
{
    if (environment_.folders.isEmpty())
        environment_.folders = defaultFolders();
    if (!environment_.userEmails)
        environment_.userEmails = keyringEmails;
}

IcsEventStore::~IcsEventStore() = default;

QStringList IcsEventStore::sourcePaths() const
{
    QStringList paths;
    for (const QString &folder : environment_.folders) {
        const QDir dir(folder);
        // A folder of .ics files, or a folder of calendar folders each holding calendar.ics.
        for (const QString &name : dir.entryList({u"*.ics"_s}, QDir::Files | QDir::Readable, QDir::Name))
            paths << dir.filePath(name);
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = dir.filePath(sub + u"/calendar.ics"_s);
            if (QFileInfo(path).isFile())
                paths << path;
        }
    }
    return paths;
}

IcsCalendarFile &IcsEventStore::fileFor(const QString &path)
{
    for (auto &file : files_) {
        if (file->path() == path)
            return *file;
    }
    files_.push_back(std::make_unique<IcsCalendarFile>(path));
    return *files_.back();
}

bool IcsEventStore::hasAccess()
{
    userEmails_ = environment_.userEmails();
    bool any = false;
    for (const QString &path : sourcePaths()) {
        if (fileFor(path).refresh())
            any = true;
    }
    return any;
}

std::vector<CalendarEvent> IcsEventStore::events(const QDateTime &from, const QDateTime &to)
{
    std::vector<CalendarEvent> all;
    const QStringList paths = sourcePaths();
    // Files that disappeared are forgotten.
    std::erase_if(files_, [&](const auto &file) { return !paths.contains(file->path()); });
    for (const QString &path : paths) {
        IcsCalendarFile &file = fileFor(path);
        if (!file.refresh()) {
            if (!reportedUnreadable_.contains(path)) {
                reportedUnreadable_ << path;
                appLog(u"[Murmo] ERROR: Calendar file could not be read: "_s + path);
            }
            continue;
        }
        reportedUnreadable_.removeAll(path);
        auto events = file.occurrences(from, to, userEmails_);
        all.insert(all.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    return all;
}
