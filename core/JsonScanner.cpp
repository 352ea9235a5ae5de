/*
 * Walks the bytes once with a recursive-descent scanner that checks the JSON grammar and UTF-8
 * while noting byte positions. scanObject() clears the result, runs the scanner, and turns its
 * short error into the caller's message. Only the outermost object and the one named array in it
 * record anything; deeper values go through the same methods with null targets and are just
 * checked. The positions are offsets into the caller's bytes, so they are of use only together
 * with that same text.
 */
#include "JsonScanner.h"

#include <nlohmann/json.hpp>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JsonScanner {

namespace {

// All methods share the cursor p_. Each one starts with it on the first byte of its part and, on
// success, leaves it just past the last. Once a method returns false the callers return false too,
// so the scan ends there. The bytes are not copied and must outlive the scanner.
class Scanner
{
public:
    Scanner(QByteArrayView bytes, int maxDepth)
        : p_(reinterpret_cast<const unsigned char *>(bytes.data()))
        , begin_(p_)
        , end_(p_ + bytes.size())
        , maxDepth_(maxDepth)
    {
    }

    bool document(const char *arrayMember, Document &out)
    {
        skipSpace();
        if (p_ >= end_ || *p_ != '{')
            return fail("not a JSON object");
        // The outermost object is level 1. With a limit of 2, {"a":{"b":1}} passes and
        // {"a":{"b":{}}} fails at the third object.
        if (!object(1, arrayMember, &out))
            return false;
        skipSpace();
        return p_ == end_ || fail("text after the object");
    }

    // Empty until the first failure.
    QString error;

private:
    // Returns false so that callers can fail and return in one expression. The first reason is
    // kept.
    bool fail(const char *why)
    {
        if (error.isEmpty())
            error = QString::fromLatin1(why);
        return false;
    }

    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    qsizetype offset() const { return qsizetype(p_ - begin_); }

    // Top level (`out` set): records members and the named array's elements.
    bool object(int depth, const char *arrayMember, Document *out)
    {
        // Tested before going deeper, so the limit also bounds the recursion and with it the stack
        // used.
        if (depth > maxDepth_)
            return fail("nested too deeply");
        ++p_;  // '{'
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skipSpace();
            // Also reached after a comma, so a trailing comma as in {"a":1,} fails here.
            if (p_ >= end_ || *p_ != '"')
                return fail("a member name is missing");
            const unsigned char *keyStart = p_;
            bool escaped = false;
            if (!string(&escaped))
                return false;
            std::string key;
            // Names are stored only at the top level; deeper ones are checked and dropped without
            // a copy.
            if (out) {
                if (!escaped) {
                    // p_ is past the closing quote, so two bytes are the quotes: "id" spans 4
                    // bytes and gives a key of 2.
                    key.assign(reinterpret_cast<const char *>(keyStart + 1), size_t(p_ - keyStart - 2));
                } else {
                    const auto parsed = nlohmann::json::parse(keyStart, p_, nullptr, false);
                    if (!parsed.is_string())
                        return fail("a member name is invalid");
                    key = parsed.get<std::string>();
                }
            }
            skipSpace();
            if (p_ >= end_ || *p_ != ':')
                return fail("':' is missing");
            ++p_;
            skipSpace();
            const qsizetype valueStart = offset();
            const bool wanted = out && arrayMember && key == arrayMember;
            if (wanted && p_ < end_ && *p_ == '[') {
                // A repeated name starts over, so the last array of that name replaces the
                // elements of an earlier one.
                out->arrayFound = true;
                out->arrayOfObjects = true;
                out->elements.clear();
                if (!array(depth + 1, out))
                    return false;
            } else {
                // A later member of the same name that isn't an array cancels the earlier find.
                // Only the flag changes, so it has to be read before the elements.
                if (wanted)
                    out->arrayFound = false;
                if (!value(depth + 1))
                    return false;
            }
            // Recorded once the value has been passed, before any white space after it: in {"a":
            // 12 } the span is 6 to 8.
            if (out)
                out->members.push_back({std::move(key), {valueStart, offset()}});
            skipSpace();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                return true;
            }
            return fail("',' or '}' is missing");
        }
    }

    bool array(int depth, Document *elements)
    {
        if (depth > maxDepth_)
            return fail("nested too deeply");
        ++p_;  // '['
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            skipSpace();
            const qsizetype start = offset();
            // The first byte is enough to tell the kind; value() checks the rest. An empty array
            // never gets here and so still counts as an array of objects.
            if (elements && (p_ >= end_ || *p_ != '{'))
                elements->arrayOfObjects = false;
            // After a comma a value is required: in [1,] the bracket reaches number() and is
            // refused.
            if (!value(depth + 1))
                return false;
            if (elements)
                elements->elements.push_back({start, offset()});
            skipSpace();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                return true;
            }
            return fail("',' or ']' is missing");
        }
    }

    bool value(int depth)
    {
        if (p_ >= end_)
            return fail("a value is missing");
        // The first byte decides the kind. Whatever matches no case goes to number(), which
        // refuses anything but a minus sign or a digit.
        switch (*p_) {
        case '{':
            return object(depth, nullptr, nullptr);
        case '[':
            return array(depth, nullptr);
        case '"':
            return string(nullptr);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool literal(const char *word)
    {
        const size_t n = std::strlen(word);
        // The length is compared first, so memcmp() never reads past the end. Extra letters, as in
        // "trueish", are caught by the caller, which expects a separator next.
        if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return fail("invalid literal");
        p_ += n;
        return true;
    }

    bool digits()
    {
        const unsigned char *start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ > start;
    }

    bool number()
    {
        if (p_ < end_ && *p_ == '-')
            ++p_;
        // A leading zero stands alone: in 01 the scan stops after the 0, and the caller then
        // misses its separator at the 1.
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else if (!digits()) {
            return fail("invalid value");
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits())
                return fail("invalid number");
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return fail("invalid number");
        }
        return true;
    }

    static int hex(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool unicodeEscape(unsigned *code)
    {
        // All four digits must be there before any is read.
        if (end_ - p_ < 4)
            return fail("invalid escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p_[i]);
            if (h < 0)
                return fail("invalid escape");
            // Each digit shifts the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then 14
            // * 16 + 9 = 233.
            v = v * 16 + unsigned(h);
        }
        p_ += 4;
        *code = v;
        return true;
    }

    // From the opening quote to past the closing one; UTF-8 checked as nlohmann does.
    bool string(bool *escaped)
    {
        ++p_;  // '"'
        for (;;) {
            // The common case first: plain ASCII text.
            skipPlainText();
            if (p_ >= end_)
                return fail("unterminated string");
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20)
                return fail("control character in a string");
            if (c == '\\') {
                if (escaped)
                    *escaped = true;
                ++p_;
                if (p_ >= end_)
                    return fail("invalid escape");
                const unsigned char e = *p_++;
                if (e == 'u') {
                    unsigned code = 0;
                    if (!unicodeEscape(&code))
                        return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                            return fail("unpaired surrogate");
                        p_ += 2;
                        if (!unicodeEscape(&low))
                            return false;
                        if (low < 0xDC00 || low > 0xDFFF)
                            return fail("unpaired surrogate");
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return fail("unpaired surrogate");
                    }
                } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
                    // strchr() also finds the terminating zero of its list, so a zero byte needs
                    // its own test to be refused.
                    return fail("invalid escape");
                }
                continue;
            }
            // Quotes, backslashes and control characters are dealt with above, so this byte is
            // 0x80 or higher.
            if (!utf8Sequence())
                return false;
        }
    }

    // Moves past printable ASCII other than '"' and '\\'. Strings are most of a long history,
    // so this runs sixteen bytes at a time where SSE2 is there (every x86-64 processor).
    void skipPlainText()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        // Only full blocks of sixteen are loaded, so no byte past the end is read.
        while (end_ - p_ >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_));
            // Signed: bytes from 0x80 up are negative, so one comparison finds them and the
            // control characters.
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                              _mm_cmplt_epi8(chunk, space));
            const int mask = _mm_movemask_epi8(stop);
            if (mask != 0) {
                // Bit i of the mask stands for byte i, so the lowest set bit is the first byte to
                // stop at: a quote at index 11 with nothing before it gives 11.
                p_ += __builtin_ctz(unsigned(mask));
                return;
            }
            p_ += 16;
        }
#endif
        // Takes the last bytes that don't fill a block, or the whole run without SSE2.
        while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\')
            ++p_;
    }

    bool utf8Sequence()
    {
        const unsigned char c = *p_;
        int length = 0;
        // The narrower bounds set below refuse overlong forms (after E0 and F0), encoded
        // surrogates (after ED) and values above U+10FFFF (after F4).
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            // Reached by a continuation byte with no lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and up.
            return fail("invalid UTF-8");
        }
        if (end_ - p_ < length)
            return fail("invalid UTF-8");
        if (p_[1] < low || p_[1] > high)
            return fail("invalid UTF-8");
        for (int i = 2; i < length; ++i) {
            if (p_[i] < 0x80 || p_[i] > 0xBF)
                return fail("invalid UTF-8");
        }
        p_ += length;
        return true;
    }

    // Never moves past end_: each step forward is preceded by a check of the bytes left.
    const unsigned char *p_;
    const unsigned char *begin_;
    const unsigned char *end_;
    const int maxDepth_;
};

} // namespace

bool scanObject(QByteArrayView bytes, int maxDepth, const char *arrayMember, Document &out, QString *why)
{
    out = Document();
    Scanner scanner(bytes, maxDepth);
    if (scanner.document(arrayMember, out))
        return true;
    // The depth error is recognized by its exact text, so the wording here and in the two fail()
    // calls must change together.
    if (why)
        *why = scanner.error == QLatin1String("nested too deeply")
                   ? QStringLiteral("nested deeper than %1 levels").arg(maxDepth)
                   : QStringLiteral("not valid JSON (%1)").arg(scanner.error);
    // Drops the parts found before the failure, so the caller never sees half a result.
    out = Document();
    return false;
}

} // namespace JsonScanner
