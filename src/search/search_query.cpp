/*
 * Turns typed search text into phrases of folded words, then uses them in two ways: as an
 * expression for the full-text module, and to find the same phrases again in a text's words. Both
 * sides of a comparison must come from search_words, since folded words are compared code unit by
 * code unit.
 */
#include "search/search_query.h"

#include <QStringList>
#include <algorithm>

namespace tallimar {

namespace {

void add_phrase(SearchQuery& query, const QString& text, bool prefix) {
    SearchPhrase phrase;
    for (const SearchWord& word : search_words(text)) phrase.words.push_back(word.folded);
    phrase.prefix = prefix;
    // Text without letters or digits, such as "--", adds nothing; phrase_matches relies on a
    // phrase having at least one word when it takes the last one's end.
    if (!phrase.words.empty()) query.phrases.push_back(std::move(phrase));
}

bool word_matches(const QString& word, const QString& wanted, bool prefix) {
    return prefix ? word.startsWith(wanted) : word == wanted;
}

}  // namespace

SearchQuery parse_search_query(const QString& typed) {
    SearchQuery query;
    qsizetype i = 0;
    const qsizetype n = typed.size();
    while (i < n) {
        if (typed.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end;
        QString text;
        if (typed.at(i) == u'"') {
            // An unclosed quote runs to the end.
            end = typed.indexOf(u'"', i + 1);
            if (end < 0) end = n;
            text = typed.mid(i + 1, end - i - 1);
            if (end < n) ++end;
        } else {
            end = i;
            while (end < n && !typed.at(end).isSpace() && typed.at(end) != u'"') ++end;
            text = typed.mid(i, end - i);
        }
        bool prefix = false;
        // The star may stay in text, as search_words drops it: PN-16* becomes pn, 16 with prefix
        // set, which also finds "PN 160".
        if (text.endsWith(u'*')) {
            prefix = true;
        } else if (end < n && typed.at(end) == u'*') {
            // A star right after a closing quote, as in "cast iron"*, is consumed here so that it
            // does not start another word.
            prefix = true;
            ++end;
        }
        add_phrase(query, text, prefix);
        i = end;
    }
    return query;
}

QString fts_expression(const SearchQuery& query) {
    QStringList parts;
    for (const SearchPhrase& phrase : query.phrases) {
        // The words hold letters and digits only: nothing in them can end the quotes.
        QString part = QLatin1Char('"') + QStringList(phrase.words.begin(), phrase.words.end()).join(u' ') +
                       QLatin1Char('"');
        // The star goes outside the quotes; inside, it would be part of the quoted text.
        if (phrase.prefix) part += QLatin1Char('*');
        parts << part;
    }
    return parts.join(u' ');
}

std::vector<std::pair<int, int>> phrase_matches(const std::vector<SearchWord>& words,
                                                const SearchQuery& query) {
    std::vector<std::pair<int, int>> found;
    for (const SearchPhrase& phrase : query.phrases) {
        const std::size_t length = phrase.words.size();
        // Adding length rather than subtracting it keeps the unsigned bound from wrapping when the
        // text is shorter than the phrase.
        for (std::size_t at = 0; at + length <= words.size(); ++at) {
            bool all = true;
            for (std::size_t k = 0; k < length && all; ++k)
                all = word_matches(words[at + k].folded, phrase.words[k], phrase.prefix && k + 1 == length);
            if (all) found.emplace_back(words[at].start, words[at + length - 1].end);
        }
    }
    // Matches were gathered phrase by phrase; sorting puts them in text order, but overlapping or
    // equal ranges stay.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tallimar
