#include "LaunchAtLogin.h"

#include "AtomicFile.h"
#include "CappedJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

using namespace Qt::StringLiterals;

namespace LaunchAtLogin {

namespace {

// A desktop entry is a few lines; a file past this is not one of ours.
constexpr qsizetype kMaxEntryBytes = 1024 * 1024;

// The entry's lines, or nothing with `missing` or `problem` set.
std::optional<QList<QByteArray>> entryLines(bool *missing, QString *problem)
{
    const std::optional<QByteArray> bytes = CappedJson::readBytes(entryPath(), kMaxEntryBytes, missing, problem);
    if (!bytes)
        return std::nullopt;
    return bytes->split('\n');
}

} // namespace

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart/orvella.desktop"_s;
}

bool startedAtLogin(const QStringList &arguments)
{
    return arguments.mid(1).contains(loginArgument);
}

QString quotedProgram(const QString &program)
{
    // Desktop entries quote an argument in double quotes and escape ", `, $ and \ inside;
    // "%" starts a field code and is doubled.
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u"%"_s, u"%%"_s);
    // The file format escapes backslashes once more.
    quoted.replace(u"\\"_s, u"\\\\"_s);
    return u"\""_s + quoted + u"\""_s;
}

QString execLine(const QString &program)
{
    return quotedProgram(program) + u' ' + loginArgument;
}

// The program an Exec value runs: its first argument, unquoted.
static QString execProgram(const QByteArray &value)
{
    // The file format's own escapes first (only "\\" matters for a path), then the quoting.
    const QString exec = QString::fromUtf8(value).replace(u"\\\\"_s, u"\\"_s);
    QString program;
    if (exec.startsWith(u'"')) {
        for (qsizetype i = 1; i < exec.size(); ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size()) {
                program += exec[++i];
                continue;
            }
            if (exec[i] == u'"')
                break;
            program += exec[i];
        }
    } else {
        program = exec.section(u' ', 0, 0, QString::SectionSkipEmpty);
    }
    return program.replace(u"%%"_s, u"%"_s);
}

// status(), with what made an Unreadable entry unreadable in `problem`.
static Status statusOf(const QString &program, QString *problem)
{
    bool missing = false;
    const auto lines = entryLines(&missing, problem);
    if (!lines)
        return missing ? Status::NotRegistered : Status::Unreadable;
    Status found = Status::RunsAnother;
    const QByteArray expected = (u"Exec="_s + execLine(program)).toUtf8();
    const QByteArray older = (u"Exec="_s + quotedProgram(program)).toUtf8();
    for (const QByteArray &raw : *lines) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return Status::SwitchedOff;
        if (line == expected)
            found = Status::Enabled;
        else if (line == older)
            found = Status::WithoutArgument;
    }
    return found;
}

Status status(const QString &program)
{
    QString problem;
    return statusOf(program, &problem);
}

bool isInBuildTree(const QString &path)
{
    QDir dir = QFileInfo(path).absoluteDir();
    do {
        if (dir.exists(u"CMakeCache.txt"_s))
            return true;
    } while (dir.cdUp());
    return false;
}

QString entryProgram(const QString &running, const QStringList &installed)
{
    if (!running.isEmpty() && !isInBuildTree(running))
        return running;
    for (const QString &candidate : installed) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable() && !isInBuildTree(candidate))
            return info.absoluteFilePath();
    }
    return {};
}

QString entryProgram()
{
    QStringList installed;
    const QString onPath = QStandardPaths::findExecutable(u"orvella"_s);
    if (!onPath.isEmpty())
        installed << onPath;
    installed << QDir::homePath() + u"/.local/bin/orvella"_s << u"/usr/local/bin/orvella"_s
              << u"/usr/bin/orvella"_s;
    return entryProgram(QCoreApplication::applicationFilePath(), installed);
}

// The program of the current entry, or empty when it has no Exec line.
static QString currentProgram()
{
    bool missing = false;
    QString problem;
    const auto lines = entryLines(&missing, &problem);
    if (!lines)
        return {};
    for (const QByteArray &raw : *lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Exec="))
            return execProgram(line.mid(5));
    }
    return {};
}

// An older version's entry for `program`: its Exec line gets loginArgument, the rest (the
// user's additions, such as a start-up delay) stays as it is.
static bool addLoginArgument(const QString &program, QString *error)
{
    bool missing = false;
    QString problem;
    const auto lines = entryLines(&missing, &problem);
    if (!lines) {
        if (error)
            *error = u"The file %1 cannot be read (%2)."_s.arg(entryPath(), problem);
        return false;
    }
    const QByteArray older = (u"Exec="_s + quotedProgram(program)).toUtf8();
    QList<QByteArray> updated;
    for (const QByteArray &line : *lines)
        updated << (line.trimmed() == older ? (u"Exec="_s + execLine(program)).toUtf8() : line);
    if (!AtomicFile::write(entryPath(), updated.join('\n'))) {
        if (error)
            *error = u"The file %1 cannot be written."_s.arg(entryPath());
        return false;
    }
    return true;
}

Outcome registerIfMissing(const QString &program, QString *error)
{
    if (program.isEmpty())
        return Outcome::NotInstalled;
    QString problem;
    switch (statusOf(program, &problem)) {
    case Status::SwitchedOff:
    case Status::Enabled:
        return Outcome::Kept;
    case Status::RunsAnother: {
        // A command of the user's own (a wrapper, arguments) stays; an entry left behind by a
        // deleted or build-tree copy is replaced.
        QString other = currentProgram();
        if (!other.isEmpty() && !QDir::isAbsolutePath(other))
            other = QStandardPaths::findExecutable(other);
        if (!other.isEmpty() && QFileInfo::exists(other) && !isInBuildTree(other))
            return Outcome::Kept;
        break;
    }
    case Status::WithoutArgument:
        return addLoginArgument(program, error) ? Outcome::Written : Outcome::Failed;
    case Status::Unreadable:
        if (error)
            *error = u"The file %1 cannot be read (%2); it is left as it is."_s.arg(entryPath(), problem);
        return Outcome::Failed;
    case Status::Invalid:
    case Status::NotRegistered:
        break;
    }
    return registerItem(program, error) ? Outcome::Written : Outcome::Failed;
}

bool registerItem(const QString &program, QString *error)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = u"The folder %1 cannot be created."_s.arg(QFileInfo(path).path());
        return false;
    }
    const QString entry = u"[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvella\n"
                          "Comment=Dictation: hold a key, speak, let go\n"
                          "Exec=%1\n"
                          "Icon=orvella\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"_s.arg(execLine(program));
    if (!AtomicFile::write(path, entry.toUtf8())) {
        if (error)
            *error = u"The file %1 cannot be written."_s.arg(path);
        return false;
    }
    return true;
}

bool unregisterItem(QString *error)
{
    const QString path = entryPath();
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    if (error)
        *error = u"The file %1 cannot be removed."_s.arg(path);
    return false;
}

} // namespace LaunchAtLogin
