#pragma once

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The one way the program parses JSON it did not write in this process: every file it loads
// and every reply it receives. A document larger than its size cap or nested deeper than its
// depth cap is refused like broken JSON, so that a hand-edited file or a hostile reply can
// never make a parse, a copy or a pretty-print take unbounded time, memory or stack (the
// library's copy and dump recurse once per level).
//
//   const auto doc = CappedJson::parse(reply.body, {}, &why);   // nothing: `why` says why
//   const auto file = CappedJson::readFile(path, {.maxBytes = 1 << 20});
namespace CappedJson {

inline constexpr int kDefaultMaxDepth = 64;               // nested arrays and objects
inline constexpr qsizetype kDefaultMaxBytes = 8 * 1024 * 1024;

struct Limits {
    qsizetype maxBytes = kDefaultMaxBytes;
    int maxDepth = kDefaultMaxDepth;   // the top-level array or object is depth 1
};

// The parsed document, or nothing for invalid JSON, a document over either cap, or trailing
// garbage; `why` (when given) then holds a short reason ("nested deeper than 64 levels").
std::optional<nlohmann::json> parse(QByteArrayView bytes, const Limits &limits = {}, QString *why = nullptr);

// True when no array or object in `bytes` is nested deeper than `maxDepth` (strings are
// skipped; the text need not be valid JSON). Linear, no allocation.
bool withinDepth(QByteArrayView bytes, int maxDepth);

struct FileResult {
    std::optional<nlohmann::json> document;
    bool missing = false;   // no file: the only case that is not a problem
    QString problem;        // set when the file exists but cannot be used
};

// Reads (as readBytes() does) and parses a file; a file larger than limits.maxBytes is refused
// before it is read.
FileResult readFile(const QString &path, const Limits &limits = {});

// The whole file when it exists, is a regular file (or a link to one) and is at most maxBytes
// long. Never waits on what stands in the file's place: a FIFO, device or socket is refused
// unread ("not a regular file"). On failure gives nothing and sets `missing` or `problem` as
// readFile() does. The stores read their files through here (the statistics, which map theirs,
// open it the same way).
std::optional<QByteArray> readBytes(const QString &path, qsizetype maxBytes, bool *missing, QString *problem);

} // namespace CappedJson
