// The capped parser on any bytes: never crashes, and what it accepts is within its caps and can
// be copied and printed. The scanner of long files accepts exactly the objects the parser
// accepts, and every part it finds parses.
#include "CappedJson.h"
#include "JsonScanner.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const CappedJson::Limits limits{.maxBytes = 1 << 20, .maxDepth = 16};
    if (const auto doc = CappedJson::parse(bytes, limits)) {
        if (!CappedJson::withinDepth(bytes, limits.maxDepth))
            std::abort();
        const nlohmann::json copy = *doc;
        (void)copy.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    JsonScanner::Document scan;
    const bool scanned = JsonScanner::scanObject(bytes, 64, "history", scan);
    const auto parsed = CappedJson::parse(bytes, {.maxBytes = 1 << 20, .maxDepth = 64});
    // The parser takes a NUL byte for the end of the text; the scanner refuses what follows.
    const bool hasNul = bytes.contains('\0');
    if (!hasNul && scanned != (parsed && parsed->is_object()))
        std::abort();
    for (const auto &m : scan.members) {
        if (!nlohmann::json::accept(bytes.data() + m.value.begin, bytes.data() + m.value.end))
            std::abort();
    }
    for (const auto &e : scan.elements) {
        if (!nlohmann::json::accept(bytes.data() + e.begin, bytes.data() + e.end))
            std::abort();
    }
    return 0;
}
