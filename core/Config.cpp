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

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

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

} // namespace

const QString &configPath()
{
    static const QString path = DataFolder::filePath(QStringLiteral("config.json"));
    return path;
}

Config &Config::shared()
{
    static Config config(configPath());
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
    // The values are read here, under saveMutex_, so that every write carries values at least
    // as new as the write before it, whichever thread asked for it.
    const bool wrote = AtomicFile::write(path_, toJson(snapshot()));
    if (wrote)
        ++writes_;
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
        writeFile();
        return;
    }

    bool needsSave = false;
    {
        std::lock_guard lock(mutex_);
        QStringList wrongTypes;
#define ORVELLA_CONFIG_READ(type, field, setter, key, def)                                         \
    if (auto it = root.find(key); it != root.end() && !convert(*it, values_.field))                \
        wrongTypes.append(QStringLiteral(key));
        ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_READ)
#undef ORVELLA_CONFIG_READ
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
