#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace tallimar {

// A word of a line: a run of letters and digits, folded for matching, and where it stands in the
// line's text.
struct LineWord {
    QString folded;
    int begin = 0;  // in the line's text, UTF-16 units
    int end = 0;
};
std::vector<LineWord> line_words(const QString& text);

// How alike two lines' wordings are, from 0 to 1: twice the words they share in order (the longest
// common run of words, gaps allowed) over the words of both. Two lines without words are alike (1)
// only when both are empty. Lines of any length are compared in bounded time and memory: those of a
// real document exactly, very long ones with their common start and end exact and the middle
// compared near its diagonal only, which may find fewer shared words than there are, never more.
double word_similarity(const std::vector<LineWord>& a, const std::vector<LineWord>& b);
double word_similarity(const QString& a, const QString& b);

// Above this similarity a line counts as a changed wording of the other; below it as other text.
// One or two words reworded in a line of eight keep it at 0.75 and above; unrelated lines of the
// same document, even of one list, rarely reach 0.5.
inline constexpr double close_match_threshold = 0.6;

// The character ranges [begin, end) of the words of each line that the other does not have in
// that order: first those of a, then those of b.
using TextRanges = std::vector<std::pair<int, int>>;
std::pair<TextRanges, TextRanges> changed_words(const QString& a, const QString& b);

}  // namespace tallimar
