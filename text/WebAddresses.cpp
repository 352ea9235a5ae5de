#include "WebAddresses.h"

#include <QChar>
#include <QLatin1StringView>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace WebAddresses {

const char *const topLevelDomains =
    "com|org|net|edu|gov|mil|int|io|ai|app|dev|co|me|info|biz|tv|xyz|tech|online|site|blog|"
    "news|shop|store|cloud|page|wiki|uk|us|ca|au|nz|ie|de|fr|es|it|nl|be|ch|at|se|no|dk|fi|"
    "eu|jp|cn|kr|in|br|mx|ar|ru|ua|cz|gr|pt|tr|za|il|sg|hk|tw";

namespace {

// "\w" as the patterns read it the Unicode way: a letter, a digit or "_".
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Whether `label` is one of topLevelDomains, in any letter case. The list is split and sorted
// once; a label is compared without a copy, as one is tested at every sentence's start.
bool isTopLevelDomain(QStringView label)
{
    static const std::vector<std::string_view> sorted = [] {
        std::vector<std::string_view> domains;
        const std::string_view all(topLevelDomains);
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t end = all.find('|', start);
            if (end == std::string_view::npos)
                end = all.size();
            domains.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        std::sort(domains.begin(), domains.end());
        return domains;
    }();
    constexpr qsizetype longest = 8;
    if (label.isEmpty() || label.size() > longest)
        return false;
    std::array<char, longest> lower{};
    for (qsizetype i = 0; i < label.size(); ++i) {
        const char16_t c = label[i].unicode();
        if (c >= 0x80)
            return false;
        lower[std::size_t(i)] = char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    return std::binary_search(sorted.begin(), sorted.end(), std::string_view(lower.data(), std::size_t(label.size())));
}

// An e-mail address's start: up to 64 of "\w", ".", "+", "-", then "@", up to 63 of "\w" and
// "-", then ".".
bool startsEmail(QStringView text, qsizetype i)
{
    qsizetype end = i;
    while (end < text.size() && end - i <= 64 && (isWordCharacter(text[end]) || QStringView(u".+-").contains(text[end])))
        ++end;
    if (end == i || end - i > 64 || end == text.size() || text[end] != u'@')
        return false;
    const qsizetype domain = end + 1;
    end = domain;
    while (end < text.size() && end - domain <= 63 && (isWordCharacter(text[end]) || text[end] == u'-'))
        ++end;
    return end > domain && end - domain <= 63 && end < text.size() && text[end] == u'.';
}

// A bare domain: labels of ASCII letters, digits and inner hyphens between full stops, the last
// a known top-level domain, and no word going on after it ("example.com", not "example.comx" or
// "example.com.x").
bool startsDomain(QStringView text, qsizetype i)
{
    qsizetype labels = 0;
    qsizetype labelStart = i;
    qsizetype end = i;
    for (;;) {
        while (end < text.size() && (isAsciiAlphanumeric(text[end]) || text[end] == u'-'))
            ++end;
        if (end == labelStart || text[labelStart] == u'-' || text[end - 1] == u'-')
            return false;
        ++labels;
        if (end + 1 < text.size() && text[end] == u'.' && isAsciiAlphanumeric(text[end + 1])) {
            labelStart = ++end;
            continue;
        }
        break;
    }
    if (labels < 2 || !isTopLevelDomain(text.sliced(labelStart, end - labelStart)))
        return false;
    if (end == text.size())
        return true;
    if (isWordCharacter(text[end]))
        return false;
    const bool joiner = text[end] == u'.' || text[end] == u'-';
    return !(joiner && end + 1 < text.size() && isWordCharacter(text[end + 1]));
}

} // namespace

bool startsAt(QStringView text, qsizetype i)
{
    static constexpr std::array<QLatin1StringView, 5> schemes = {
        QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("ftp://"),
        QLatin1StringView("mailto:"), QLatin1StringView("www."),
    };
    const QStringView rest = text.sliced(i);
    const char16_t first = QChar::toLower(text[i].unicode());
    for (const QLatin1StringView scheme : schemes) {
        if (first == char16_t(scheme.front().unicode()) && rest.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return startsEmail(text, i) || startsDomain(text, i);
}

} // namespace WebAddresses
