#pragma once

#include <QString>
#include <vector>

namespace tallimar {

// Text folded as the points panel's filter folds it (fold_for_matching: lower case, accents and
// other combining marks dropped), with the place in the original text that each folded character
// came from, so that a match in the folded text can be shown in the original.
struct FoldedText {
    QString text;
    std::vector<int> source;  // for each code unit of text, the index of its character in the original
};
FoldedText fold_with_sources(const QString& text);

// A word of a text as the search index sees it: folded, and where it stands in the original text
// (from start up to end, in code units).
struct SearchWord {
    QString folded;
    int start = 0;
    int end = 0;
};

// The words of a text: split where Unicode's word boundaries fall (UAX #29, so that each Chinese or
// Japanese ideograph is a word of its own), then folded; a word holds letters and digits only (a
// "3.2" or "PN-16" is two words, "can't" too), so that the index tokenizer keeps each one whole.
std::vector<SearchWord> search_words(const QString& text);

// The folded words of a text joined by single blanks: what the index stores for it.
QString indexed_words(const QString& text);

}  // namespace tallimar
