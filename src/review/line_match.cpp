#include "review/line_match.h"

#include <QHash>
#include <algorithm>

#include "review/point_filter.h"

namespace tallimar {

namespace {

// The most cells of one comparison's table, 16 MB of counts: ordinary lines (a few hundred words)
// stay far below it and are compared exactly, whatever differs between them.
constexpr size_t table_cells_limit = 4'000'000;
// Past the common start and end, the most words of each line that are compared at all; the words
// after them count as changed.
constexpr size_t middle_words_limit = 200'000;

using WordMarks = std::vector<bool>;

// Every word as a number, one for each distinct folded wording in either line, so that the
// comparisons below compare numbers.
std::pair<std::vector<int>, std::vector<int>> word_numbers(const std::vector<LineWord>& a,
                                                           const std::vector<LineWord>& b) {
    QHash<QString, int> numbers;
    numbers.reserve(qsizetype(std::min<size_t>(a.size() + b.size(), 1 << 20)));
    const auto number_all = [&](const std::vector<LineWord>& words) {
        std::vector<int> out;
        out.reserve(words.size());
        for (const LineWord& word : words) {
            auto it = numbers.constFind(word.folded);
            if (it == numbers.constEnd()) it = numbers.insert(word.folded, int(numbers.size()));
            out.push_back(*it);
        }
        return out;
    };
    std::vector<int> na = number_all(a);
    std::vector<int> nb = number_all(b);
    return {std::move(na), std::move(nb)};
}

// One stretch of each line: words [a_begin, a_begin + n) of a and [b_begin, b_begin + m) of b.
struct Stretch {
    const std::vector<int>& a;
    size_t a_begin, n;
    const std::vector<int>& b;
    size_t b_begin, m;
    int word_a(size_t i) const { return a[a_begin + i]; }
    int word_b(size_t j) const { return b[b_begin + j]; }
};

// The longest common run of words of a stretch, gaps allowed, from the whole table of the stretch's
// common runs; of several such runs the one that takes each word as early as it can.
void mark_by_table(const Stretch& s, WordMarks& in_a, WordMarks& in_b) {
    const size_t n = s.n, m = s.m;
    std::vector<int> table((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> int& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) =
                s.word_a(i) == s.word_b(j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (s.word_a(i) == s.word_b(j)) {
            in_a[s.a_begin + i++] = true;
            in_b[s.b_begin + j++] = true;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}

// A common run of words of a stretch too large for its whole table: the table is kept only in a band
// of cells around the diagonal from the stretch's start to its end, as wide as table_cells_limit
// allows. Words that moved farther than the band's half width are taken for changed ones; the band
// follows the lines' difference in length. The stretch's a is the longer side (n >= m), so that the
// band steps at most one column from row to row and stays connected.
void mark_in_band(const Stretch& s, WordMarks& in_a, WordMarks& in_b) {
    const size_t n = s.n, m = s.m;
    const size_t per_row = std::max<size_t>(3, table_cells_limit / (n + 1));
    const size_t half = (per_row - 1) / 2;
    std::vector<size_t> low(n + 1), high(n + 1), offset(n + 2, 0);
    for (size_t i = 0; i <= n; ++i) {
        const size_t centre = n == 0 ? 0 : size_t((unsigned long long)(i)*m / n);
        low[i] = centre > half ? centre - half : 0;
        high[i] = std::min(m, centre + half);
        offset[i + 1] = offset[i] + (high[i] - low[i] + 1);
    }
    std::vector<int> table(offset[n + 1], 0);
    // Cells outside the band hold no run: a path that leaves it takes no further words.
    const auto get = [&](size_t i, size_t j) -> int {
        if (i > n || j < low[i] || j > high[i]) return 0;
        return table[offset[i] + (j - low[i])];
    };
    if (m == 0) return;
    for (size_t i = n; i-- > 0;) {
        const size_t last = std::min(high[i], m - 1);
        if (low[i] > last) continue;
        for (size_t j = last + 1; j-- > low[i];)
            table[offset[i] + (j - low[i])] =
                s.word_a(i) == s.word_b(j) ? get(i + 1, j + 1) + 1 : std::max(get(i + 1, j), get(i, j + 1));
    }
    size_t i = 0, j = 0;
    while (i < n && j < m && get(i, j) > 0) {
        if (s.word_a(i) == s.word_b(j)) {
            in_a[s.a_begin + i++] = true;
            in_b[s.b_begin + j++] = true;
        } else if (get(i + 1, j) >= get(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}

// For each word of a and of b whether it is in their longest common run of words (gaps allowed).
// Exact wherever the table of what follows the common start fits table_cells_limit, which holds for
// any line of a real document; longer lines are compared in bounded time and memory, their common
// start and end exactly and the middle in a band (see mark_in_band), so that what is reported in
// common is always in common, only perhaps less of it than there is.
std::pair<WordMarks, WordMarks> common_words(const std::vector<LineWord>& words_a,
                                             const std::vector<LineWord>& words_b) {
    const auto [a, b] = word_numbers(words_a, words_b);
    const size_t n = a.size(), m = b.size();
    WordMarks in_a(n, false), in_b(m, false);
    // The common start is what the table would take first, the same words.
    size_t start = 0;
    while (start < n && start < m && a[start] == b[start]) {
        in_a[start] = in_b[start] = true;
        ++start;
    }
    const auto fits = [](size_t x, size_t y) { return (x + 1) * (y + 1) <= table_cells_limit; };
    if (fits(n - start, m - start)) {
        mark_by_table({a, start, n - start, b, start, m - start}, in_a, in_b);
        return {std::move(in_a), std::move(in_b)};
    }
    size_t end = 0;
    while (end < n - start && end < m - start && a[n - 1 - end] == b[m - 1 - end]) {
        in_a[n - 1 - end] = in_b[m - 1 - end] = true;
        ++end;
    }
    const size_t middle_a = std::min(n - start - end, middle_words_limit);
    const size_t middle_b = std::min(m - start - end, middle_words_limit);
    if (fits(middle_a, middle_b))
        mark_by_table({a, start, middle_a, b, start, middle_b}, in_a, in_b);
    else if (middle_a >= middle_b)
        mark_in_band({a, start, middle_a, b, start, middle_b}, in_a, in_b);
    else
        mark_in_band({b, start, middle_b, a, start, middle_a}, in_b, in_a);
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
