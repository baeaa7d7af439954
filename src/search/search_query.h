#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "search/search_words.h"

namespace tallimar {

// A run of words that must stand next to each other; with prefix, the last one need only begin so.
struct SearchPhrase {
    std::vector<QString> words;  // folded
    bool prefix = false;
};

// What the user typed into a search: words, "exact phrases" and prefixes (flan*), all of which must
// occur. A word of several parts ("PN-16", "3.2") is a phrase of its parts.
struct SearchQuery {
    std::vector<SearchPhrase> phrases;
    bool empty() const { return phrases.empty(); }
};
SearchQuery parse_search_query(const QString& typed);

// The query in the full-text module's own syntax: every phrase quoted, so that nothing the user types
// is taken as an operator; empty for an empty query.
QString fts_expression(const SearchQuery& query);

// Where the query's phrases occur among a text's words: [start, end) in the original text, in order.
std::vector<std::pair<int, int>> phrase_matches(const std::vector<SearchWord>& words,
                                                const SearchQuery& query);

}  // namespace tallimar
