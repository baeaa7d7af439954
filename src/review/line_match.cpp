/*
 * Compares two lines of text word by word. line_words cuts a line into folded words with their
 * positions, and common_words finds the longest sequence that two word lists hold in the same
 * order. Both answers rest on that sequence: word_similarity turns its length into a ratio,
 * changed_words turns the words outside it into character ranges.
 */
#include "review/line_match.h"

#include <algorithm>

#include "review/point_filter.h"

namespace tallimar {

namespace {

// The longest common subsequence of two word lists: for each word of a and of b whether it is in it.
std::pair<std::vector<bool>, std::vector<bool>> common_words(const std::vector<LineWord>& a,
                                                             const std::vector<LineWord>& b) {
    const size_t n = a.size(), m = b.size();
    // at(i, j) is the common length of a from word i on and b from word j on. The extra row and
    // column stay 0 for an exhausted list, so the table is filled from the end backwards.
    std::vector<int> table((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> int& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) =
                a[i].folded == b[j].folded ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<bool> in_a(n, false), in_b(m, false);
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i].folded == b[j].folded) {
            in_a[i++] = true;
            in_b[j++] = true;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            // A tie skips the word of a: "x y" against "y x" keeps y as common and marks x on both
            // sides.
            ++i;
        } else {
            ++j;
        }
    }
    return {std::move(in_a), std::move(in_b)};
}

TextRanges ranges_not_in(const std::vector<LineWord>& words, const std::vector<bool>& common) {
    TextRanges ranges;
    for (size_t i = 0; i < words.size(); ++i) {
        if (common[i]) continue;
        // Neighbouring changed words make one range, the blank between them included.
        if (!ranges.empty() && i > 0 && !common[i - 1])
            ranges.back().second = words[i].end;
        else
            ranges.emplace_back(words[i].begin, words[i].end);
    }
    return ranges;
}

}  // namespace

std::vector<LineWord> line_words(const QString& text) {
    std::vector<LineWord> words;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (!text[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && (text[end].isLetterOrNumber() || text[end].isMark())) ++end;
        // The positions count in the unfolded text, so ranges stay right even where folding
        // changes a word's length.
        words.push_back({fold_for_matching(text.mid(i, end - i)), i, end});
        i = end;
    }
    return words;
}

double word_similarity(const std::vector<LineWord>& a, const std::vector<LineWord>& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1.0 : 0.0;
    const auto [in_a, in_b] = common_words(a, b);
    // Both sides mark equally many words, so one count is enough: 3 shared words of 4 and 5 give 2
    // * 3 / 9 = 0.67.
    const auto shared = std::count(in_a.begin(), in_a.end(), true);
    return 2.0 * double(shared) / double(a.size() + b.size());
}

double word_similarity(const QString& a, const QString& b) {
    return word_similarity(line_words(a), line_words(b));
}

std::pair<TextRanges, TextRanges> changed_words(const QString& a, const QString& b) {
    const std::vector<LineWord> wa = line_words(a), wb = line_words(b);
    const auto [in_a, in_b] = common_words(wa, wb);
    return {ranges_not_in(wa, in_a), ranges_not_in(wb, in_b)};
}

}  // namespace tallimar
