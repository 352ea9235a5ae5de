/*
 * Answers whether a word is in a fixed list of lower-case English words by binary search. The list
 * is sorted while compiling, so nothing is built at run time and the lookup changes no state.
 * Comparison is exact, so "The" is not found unless the caller lower-cases it first.
 */
#include "FunctionWords.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace FunctionWords {

namespace {

// Sorted, for a binary search.
constexpr auto kWords = [] {
    // The array's length is deduced and the order is made below, so a new word can go into
    // whichever group suits it.
    auto words = std::to_array<std::u16string_view>({
        // Pronouns
        u"i", u"me", u"my", u"mine", u"myself", u"you", u"your", u"yours", u"yourself", u"yourselves", u"he",
        u"him", u"his", u"himself", u"she", u"her", u"hers", u"herself", u"it", u"its", u"itself", u"we", u"us",
        u"our", u"ours", u"ourselves", u"they", u"them", u"their", u"theirs", u"themselves", u"who", u"whom",
        u"whose", u"which", u"what",
        // Determiners
        u"a", u"an", u"the", u"this", u"that", u"these", u"those", u"some", u"any", u"no", u"every", u"each",
        u"either", u"neither", u"all", u"both", u"few", u"many", u"much", u"more", u"most", u"other", u"another",
        u"such",
        // Auxiliary and modal verbs
        u"am", u"is", u"are", u"was", u"were", u"be", u"been", u"being", u"have", u"has", u"had", u"having", u"do",
        u"does", u"did", u"will", u"would", u"shall", u"should", u"may", u"might", u"can", u"could", u"must",
        u"ought",
        // Prepositions
        u"about", u"above", u"across", u"after", u"against", u"along", u"among", u"around", u"at", u"before",
        u"behind", u"below", u"beneath", u"beside", u"between", u"beyond", u"by", u"down", u"during", u"except",
        u"for", u"from", u"in", u"inside", u"into", u"near", u"of", u"off", u"on", u"onto", u"out", u"outside",
        u"over", u"past", u"since", u"through", u"to", u"toward", u"towards", u"under", u"until", u"up", u"upon",
        u"with", u"within", u"without",
        // Conjunctions and the words that stand for a place or a negation
        u"and", u"but", u"or", u"nor", u"so", u"yet", u"if", u"then", u"than", u"because", u"as", u"while",
        u"when", u"where", u"whether", u"though", u"although", u"unless", u"not", u"there", u"here",
    });
    // The order is by UTF-16 code unit, the same order binary_search uses in contains(); without
    // this step lookups would miss words.
    std::sort(words.begin(), words.end());
    return words;
}();

} // namespace

bool contains(QStringView word)
{
    // The longest entries, "yourselves" and "themselves", have 10 letters, so 11 or more cannot
    // match. Adding a longer word means raising this bound, or it would never be found.
    if (word.isEmpty() || word.size() > 10)
        return false;
    // The view borrows the characters of `word` without copying them, and takes the size
    // explicitly because a QStringView need not end in a null.
    const std::u16string_view key(word.utf16(), std::size_t(word.size()));
    return std::binary_search(kWords.begin(), kWords.end(), key);
}

} // namespace FunctionWords
