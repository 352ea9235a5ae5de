#include "LaunchAtLogin.h"

#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace LaunchAtLogin {

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart/orvella.desktop"_s;
}

QString execLine(const QString &program)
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

static QString program()
{
    return QCoreApplication::applicationFilePath();
}

Status status()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotRegistered;
    bool runsUs = false;
    const QByteArray expected = (u"Exec="_s + execLine(program())).toUtf8();
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return Status::NotRegistered;
        if (line == expected)
            runsUs = true;
    }
    return runsUs ? Status::Enabled : Status::NotRegistered;
}

bool registerItem(QString *error)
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
                          "X-GNOME-Autostart-enabled=true\n"_s.arg(execLine(program()));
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
