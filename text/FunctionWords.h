#pragma once

#include <QStringView>

// English's function words: the closed classes of pronouns, determiners, auxiliary and modal
// verbs, prepositions and conjunctions ("the", "our", "will", "and", "of"). They hold a
// sentence together and stand in every dictation, so no rule may take one for a name or a
// misheard word, whether or not a word list is installed. Pure and safe from any thread.
namespace FunctionWords {

// Whether `word`, lower-cased, is one of them ("will", "may": also names).
bool contains(QStringView word);

} // namespace FunctionWords
