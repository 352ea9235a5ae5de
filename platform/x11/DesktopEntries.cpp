#include "DesktopEntries.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <mutex>
#include <vector>

namespace {

struct Entry
{
    QString id;
    QString name;
    QString startupWmClass;
    QStringList programs; // file names of the Exec and TryExec programs
    // NoDisplay, or a settings dialog (Categories "Settings"): such an entry often shares the
    // program and window class of the application itself (Mousepad's "Text Editor Settings"
    // runs "mousepad --preferences"), so it names a window only when nothing else matches.
    bool secondary = false;
};

// Unescapes a desktop-entry string value (\s \n \t \r \\).
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

// The program an Exec line runs: its first word (quotes removed), skipping an `env` prefix
// with its VAR=value assignments, reduced to the file name.
QString execProgram(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    qsizetype first = 0;
    if (!words.isEmpty() && QFileInfo(words[0]).fileName() == QLatin1String("env")) {
        first = 1;
        while (first < words.size() && words[first].contains(QLatin1Char('=')))
            ++first;
    }
    return first < words.size() ? QFileInfo(words[first]).fileName() : QString();
}

bool parseEntry(const QString &path, const QString &id, const QStringList &localeKeys, Entry *entry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return false;
    bool inMain = false, hidden = false, noDisplay = false, settings = false;
    QString type;
    QHash<QString, QString> names;
    entry->id = id;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inMain)
                break; // only the first group, [Desktop Entry], describes the application
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
        else if (key == QLatin1String("NoDisplay"))
            noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Categories"))
            settings = value.split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(QLatin1String("Settings"));
        else if (key == QLatin1String("StartupWMClass"))
            entry->startupWmClass = value;
        else if (key == QLatin1String("Exec") || key == QLatin1String("TryExec")) {
            const QString program = execProgram(value);
            if (!program.isEmpty())
                entry->programs << program;
        } else if (key == QLatin1String("Name") || key.startsWith(QLatin1String("Name[")))
            names.insert(key, value);
    }
    if (hidden || type != QLatin1String("Application"))
        return false;
    entry->secondary = noDisplay || settings;
    for (const QString &key : localeKeys) {
        if (names.contains(key)) {
            entry->name = names.value(key);
            break;
        }
    }
    return true;
}

} // namespace

struct DesktopEntries::Index
{
    QStringList configuredDirs;
    std::mutex mutex;
    std::vector<Entry> entries;              // in precedence order
    // applications folder → its modification time and number of entries (two files written
    // within one clock tick share a time)
    QHash<QString, QPair<QDateTime, qsizetype>> folderStamps;
    bool built = false;

    QStringList applicationFolders() const
    {
        QStringList dataDirs = configuredDirs;
        if (dataDirs.isEmpty()) {
            dataDirs << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            QString system = qEnvironmentVariable("XDG_DATA_DIRS");
            if (system.isEmpty())
                system = QStringLiteral("/usr/local/share:/usr/share");
            dataDirs << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        }
        QStringList folders;
        for (const QString &dir : dataDirs)
            folders << QDir(dir).filePath(QStringLiteral("applications"));
        folders.removeDuplicates();
        return folders;
    }

    // Folder modification times, subfolders included (an install adds a file to one of them).
    QHash<QString, QPair<QDateTime, qsizetype>> stamps(const QStringList &folders) const
    {
        QHash<QString, QPair<QDateTime, qsizetype>> result;
        auto stamp = [](const QString &folder) {
            return qMakePair(QFileInfo(folder).lastModified(),
                             QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        };
        for (const QString &folder : folders) {
            if (!QFileInfo::exists(folder))
                continue;
            result.insert(folder, stamp(folder));
            QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString sub = it.next();
                result.insert(sub, stamp(sub));
            }
        }
        return result;
    }

    void refresh()
    {
        const QStringList folders = applicationFolders();
        auto now = stamps(folders);
        if (built && now == folderStamps)
            return;
        folderStamps = std::move(now);
        built = true;
        entries.clear();

        const QString locale = QLocale::system().name(); // "de_AT"
        const QStringList localeKeys{QStringLiteral("Name[%1]").arg(locale),
                                     QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)),
                                     QStringLiteral("Name")};
        QSet<QString> seen;
        for (const QString &folder : folders) {
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            QStringList paths;
            while (it.hasNext())
                paths << it.next();
            paths.sort();
            for (const QString &path : paths) {
                // The id of applications/foo/bar.desktop is "foo-bar".
                QString id = QDir(folder).relativeFilePath(path);
                id.chop(int(qstrlen(".desktop")));
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))
                    continue; // an earlier folder overrides (or hides) this one
                seen.insert(id);
                Entry entry;
                if (parseEntry(path, id, localeKeys, &entry))
                    entries.push_back(std::move(entry));
            }
        }
    }
};

DesktopEntries::DesktopEntries(QStringList dataDirs) : index_(std::make_unique<Index>())
{
    index_->configuredDirs = std::move(dataDirs);
}

DesktopEntries::~DesktopEntries() = default;

DesktopEntries &DesktopEntries::shared()
{
    static DesktopEntries entries;
    return entries;
}

QString DesktopEntries::executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString target = QFile::symLinkTarget(proc + QStringLiteral("exe"));
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        name.remove(QLatin1String(" (deleted)")); // the binary was replaced by an update
        return name;
    }
    QFile comm(proc + QStringLiteral("comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromUtf8(comm.readAll()).trimmed();
    return {};
}

DesktopEntries::Identity DesktopEntries::identify(const Hints &hints)
{
    const QString executable = hints.executable.isEmpty() ? executableOf(hints.pid) : hints.executable;
    const Entry *match = nullptr;
    {
        std::lock_guard lock(index_->mutex);
        index_->refresh();
        auto same = [](const QString &a, const QString &b) {
            return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
        };
        // How well an entry names the window, lower is better, or -1 when it does not match:
        // a primary entry before a NoDisplay or settings one; one found by the window's class
        // (StartupWMClass, then the desktop-file id, against WM_CLASS's class, then instance)
        // before one found only by its program; among those, one whose Exec names the
        // window's executable first; then the folders' order.
        // An interpreter runs programs of every kind: Debian's "Python (v3.11)" entry names
        // python3.11 itself, not the Tk or Swing program whose window this is, which the
        // window's WM_CLASS names.
        static const QRegularExpression interpreter(
            QStringLiteral("^(python[0-9.]*|pypy[0-9.]*|java|node(js)?|perl[0-9.]*|ruby[0-9.]*|mono|wish[0-9.]*|tclsh[0-9.]*|"
                           "(ba|da|z)?sh)$"));
        const bool interpreted = !executable.isEmpty() && interpreter.match(executable).hasMatch();
        auto rank = [&](const Entry &e) -> int {
            const bool runs = !executable.isEmpty() && !interpreted && e.programs.contains(executable);
            int byClass = -1;
            if (same(e.startupWmClass, hints.wmClass))
                byClass = 0;
            else if (same(e.startupWmClass, hints.wmInstance))
                byClass = 1;
            else if (same(e.id, hints.wmClass))
                byClass = 2;
            else if (same(e.id, hints.wmInstance))
                byClass = 3;
            if (byClass < 0 && !runs)
                return -1;
            const int how = byClass >= 0 ? (runs ? 0 : 1) * 4 + byClass : 8;
            return (e.secondary ? 16 : 0) + how;
        };
        int best = -1;
        for (const Entry &entry : index_->entries) {
            const int r = rank(entry);
            if (r >= 0 && (best < 0 || r < best)) {
                best = r;
                match = &entry;
            }
        }

        Identity identity;
        if (match) {
            identity.desktopFileId = match->id;
            identity.id = match->id;
            identity.name = match->name;
        }
        if (identity.id.isEmpty())
            identity.id = !executable.isEmpty() ? executable : hints.wmInstance;
        if (identity.name.isEmpty())
            identity.name = !hints.wmClass.isEmpty() ? hints.wmClass : executable;
        return identity;
    }
}
