#include "Config.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "DataFolder.h"
#include "FileLock.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <QDir>
#include <QFileSystemWatcher>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

using json = nlohmann::json;

QString newDeviceId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Conversions from a JSON value to a field's type. A value converts only when it is exactly
// of the field's kind; otherwise the field keeps what it has.
bool convert(const json &v, QString &out)
{
    if (!v.is_string())
        return false;
    out = QString::fromStdString(v.get<std::string>());
    return true;
}

bool convert(const json &v, bool &out)
{
    if (v.is_boolean()) {
        out = v.get<bool>();
        return true;
    }
    // The numbers 0 and 1 stand for false and true, as some older writers stored them.
    if (v.is_number()) {
        const double d = v.get<double>();
        if (d == 0.0 || d == 1.0) {
            out = d == 1.0;
            return true;
        }
    }
    return false;
}

bool convert(const json &v, qint64 &out)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is the first double past the range; anything below it with no fraction fits.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            out = qint64(d);
            return true;
        }
    }
    return false;
}

bool convert(const json &v, QStringList &out)
{
    if (!v.is_array())
        return false;
    QStringList list;
    for (const json &item : v) {
        if (!item.is_string())
            return false;
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    out = list;
    return true;
}

json toJsonValue(const QString &s) { return s.toStdString(); }
json toJsonValue(bool b) { return b; }
json toJsonValue(qint64 i) { return i; }
json toJsonValue(const QStringList &list)
{
    json array = json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return array;
}

// Assigns every key of `root` that converts to its field's type; the names of those that do
// not go to `wrongTypes`.
void readFields(const json &root, Config::Values &values, QStringList &wrongTypes)
{
#define ORVELLA_CONFIG_READ(type, field, setter, key, def)                                         \
    if (auto it = root.find(key); it != root.end() && !convert(*it, values.field))                 \
        wrongTypes.append(QStringLiteral(key));
    ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_READ)
#undef ORVELLA_CONFIG_READ
}

} // namespace

const QString &configPath()
{
    static const QString path = DataFolder::filePath(QStringLiteral("config.json"));
    return path;
}

Config &Config::shared()
{
    static Config config(configPath());
    // The program's settings follow another writer of the file at once (see followOutsideWrites).
    static const bool following = (config.followOutsideWrites(), true);
    Q_UNUSED(following);
    return config;
}

Config::Config(QString path)
    : path_(std::move(path))
{
    // The change signals are delivered on the main thread, whichever thread made the object.
    if (auto *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    load();
}

Config::~Config() = default;

void Config::announce(std::function<void()> emitChange)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        emitChange();
        return;
    }
    // Queued to the main thread through Tasks, whose hand-over the thread sanitizer can follow;
    // a change announced while this object is going is dropped with it.
    Tasks::onMain([self = QPointer<Config>(this), emitChange = std::move(emitChange)] {
        if (self)
            emitChange();
    }, true);
}

Config::FileStamp Config::stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {.exists = true,
            .device = quint64(info.st_dev),
            .inode = quint64(info.st_ino),
            .size = qint64(info.st_size),
            .modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void Config::takeOutsideChanges(bool beforeWrite)
{
    const FileStamp stamp = stampOf(path_);
    if (stamp == onDiskStamp_)
        return;
    if (!stamp.exists) {
        // Removed: nothing to take over; the next save writes it again.
        onDiskStamp_ = stamp;
        return;
    }
    CappedJson::FileResult file = CappedJson::readFile(path_, {.maxBytes = kMaxFileBytes});
    if (!file.document || !file.document->is_object()) {
        // Left alone while only watched (its writer may not be done); kept before a rewrite.
        if (beforeWrite)
            AtomicFile::keepCopy(path_, file.problem.isEmpty() ? QStringLiteral("not a JSON object") : file.problem);
        onDiskStamp_ = stamp;
        return;
    }
    // Keys the other writer left out or wrote with the wrong type keep what this object knew.
    Values disk = onDisk_;
    QStringList wrongTypes;
    readFields(*file.document, disk, wrongTypes);
    const Values mine = snapshot();
    QStringList taken;
#define ORVELLA_CONFIG_TAKE(type, field, setter, key, def)                                         \
    if (disk.field != onDisk_.field && mine.field == onDisk_.field) {                              \
        setter(disk.field);                                                                        \
        taken.append(QStringLiteral(key));                                                         \
    }
    ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_TAKE)
#undef ORVELLA_CONFIG_TAKE
    onDisk_ = disk;
    onDiskStamp_ = stamp;
    if (!taken.isEmpty())
        appLog(QStringLiteral("[Murmo] Settings changed by another program: %1").arg(taken.join(QStringLiteral(", "))));
}

void Config::followOutsideWrites()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        Tasks::onMain([self = QPointer<Config>(this)] {
            if (self)
                self->followOutsideWrites();
        }, true);
        return;
    }
    if (watcher_)
        return;
    watcher_ = new QFileSystemWatcher(this);
    // The folder tells of a file renamed into place (every atomic writer, this one included);
    // the file itself of a write in place (an editor, a shell redirection).
    watcher_->addPath(QFileInfo(path_).absolutePath());
    if (QFileInfo::exists(path_))
        watcher_->addPath(path_);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &Config::outsideWriteSuspected);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &Config::outsideWriteSuspected);
}

void Config::outsideWriteSuspected()
{
    // A file replaced by a rename is no longer watched: the new one is.
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_))
        watcher_->addPath(path_);
    // Every file of the data folder changes the folder: one check waits at a time, and it only
    // compares the file's stamp unless the file really changed.
    if (outsideCheckQueued_.exchange(true))
        return;
    writer_.async([this] {
        outsideCheckQueued_ = false;
        std::lock_guard saveLock(saveMutex_);
        if (stampOf(path_) == onDiskStamp_)
            return;
        FileLock fileLock(path_);
        takeOutsideChanges(false);
    });
}

Config::Values Config::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

QByteArray Config::toJson(const Values &values)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
#define ORVELLA_CONFIG_WRITE(type, field, setter, key, def) object[key] = toJsonValue(values.field);
    ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_WRITE)
#undef ORVELLA_CONFIG_WRITE
    return QByteArray::fromStdString(object.dump(2)) + '\n';
}

bool Config::save()
{
    std::lock_guard saveLock(saveMutex_);
    DataFolder::ensureFolderFor(path_);
    FileLock fileLock(path_);
    return writeFile();
}

bool Config::writeFile()
{
    if (!keepBeforeRewrite_.isEmpty()) {
        AtomicFile::keepCopy(path_, keepBeforeRewrite_);
        keepBeforeRewrite_.clear();
    }
    // What another writer changed since this object last read or wrote the file is taken over
    // first, so this write does not undo it.
    takeOutsideChanges(true);
    // The values are read here, under saveMutex_, so that every write carries values at least
    // as new as the write before it, whichever thread asked for it.
    const Values written = snapshot();
    const bool wrote = AtomicFile::write(path_, toJson(written));
    if (wrote) {
        ++writes_;
        onDisk_ = written;
        onDiskStamp_ = stampOf(path_);
    }
    return wrote;
}

quint64 Config::writeCount() const
{
    return writes_;
}

void Config::saveInBackground(std::function<void(bool wrote)> done)
{
    {
        std::lock_guard lock(writerMutex_);
        if (done)
            waiting_.push_back(std::move(done));
        if (writeQueued_)
            return; // the queued write has not started: it takes this request's values too
        writeQueued_ = true;
    }
    writer_.async([this] {
        std::vector<std::function<void(bool)>> answers;
        {
            std::lock_guard lock(writerMutex_);
            writeQueued_ = false;
            answers.swap(waiting_);
        }
        // Everything asked for up to now goes into this one write: it reads the newest values.
        const bool wrote = save();
        {
            std::lock_guard lock(writerMutex_);
            lastBackgroundWrote_ = wrote;
        }
        if (!answers.empty()) {
            Tasks::onMain([answers = std::move(answers), wrote] {
                for (const auto &answer : answers)
                    answer(wrote);
            }, true);
        }
    });
}

bool Config::flush()
{
    writer_.waitUntilIdle();
    std::lock_guard lock(writerMutex_);
    return lastBackgroundWrote_;
}

void Config::load()
{
    std::lock_guard saveLock(saveMutex_);
    DataFolder::ensureFolderFor(path_);
    // Two first starts at once must not make two device ids: the second waits here and then
    // reads the file the first one wrote.
    FileLock fileLock(path_);

    // Settings are a few kilobytes, plus the mirror of the vocabulary's words, which the
    // vocabulary store lets grow to 16 MiB; anything much larger is not a settings file.
    CappedJson::FileResult file = CappedJson::readFile(path_, {.maxBytes = kMaxFileBytes});
    QString problem = file.missing ? QStringLiteral("missing") : file.problem;
    json root;
    if (file.document) {
        root = std::move(*file.document);
        if (!root.is_object())
            problem = QStringLiteral("not a JSON object");
    }

    if (!problem.isEmpty()) {
        // Only a missing file is "no file"; anything else is kept for the user to recover.
        if (!file.missing)
            AtomicFile::moveAside(path_, problem);
        {
            std::lock_guard lock(mutex_);
            values_ = Values{};
            values_.deviceId = newDeviceId();
        }
        onDiskStamp_ = stampOf(path_);
        writeFile();
        return;
    }

    bool needsSave = false;
    {
        std::lock_guard lock(mutex_);
        QStringList wrongTypes;
        readFields(root, values_, wrongTypes);
        onDisk_ = values_;
        onDiskStamp_ = stampOf(path_);
        // The first rewrite replaces these values by defaults: the file as the user left it is
        // kept first (writeFile), once.
        if (!wrongTypes.isEmpty())
            keepBeforeRewrite_ = QStringLiteral("values of the wrong type for %1").arg(wrongTypes.join(QStringLiteral(", ")));

        if (auto it = root.find("device_id"); it == root.end() || !it->is_string())
            values_.deviceId.clear();
        if (values_.hotkey == QLatin1String("option_l") || values_.hotkey == QLatin1String("f6")) {
            values_.hotkey = QStringLiteral("ctrl_l");
            needsSave = true;
        }
        if (values_.deviceId.isEmpty()) {
            values_.deviceId = newDeviceId();
            needsSave = true;
        }
    }
    if (needsSave)
        writeFile();
}
