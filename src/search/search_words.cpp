#include "search/search_words.h"

#include <QTextBoundaryFinder>

#include "review/naming.h"
#include "review/point_filter.h"

namespace tallimar {

namespace {

// Ideographs and kana stand for words or syllables of their own; a run of them has no inner word
// boundaries for the finder to give, so each is a word.
bool is_ideographic(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) ||  // Hiragana, Katakana
           (c >= 0x3400 && c <= 0x4DBF) ||  // CJK Extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK Unified Ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // CJK Compatibility Ideographs
           (c >= 0x20000 && c <= 0x3FFFF);  // the supplementary ideographic planes
}

}  // namespace

FoldedText fold_with_sources(const QString& text) {
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.source.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // Plain ASCII folds to itself in lower case: most of a specification's text.
        if (c.unicode() < 0x80) {
            folded.text += c.toLower();
            folded.source.push_back(int(i));
            ++i;
            continue;
        }
        const qsizetype length =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString piece = fold_for_matching(text.mid(i, length));
        for (qsizetype k = 0; k < piece.size(); ++k) folded.source.push_back(int(i));
        folded.text += piece;
        i += length;
    }
    return folded;
}

std::vector<SearchWord> search_words(const QString& text) {
    const FoldedText folded = fold_with_sources(text);
    const QString& f = folded.text;
    std::vector<SearchWord> words;
    const auto source_end = [&](qsizetype end) {
        // The original character of the last folded code unit, and whatever it is made of.
        const int last = folded.source[std::size_t(end - 1)];
        return last + ((text.at(last).isHighSurrogate() && last + 1 < text.size()) ? 2 : 1);
    };
    const auto add = [&](qsizetype start, qsizetype end) {
        if (end > start)
            words.push_back({f.mid(start, end - start), folded.source[std::size_t(start)], source_end(end)});
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, f);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        // Within a segment, the runs of letters and digits; an ideograph on its own.
        qsizetype start = -1;
        for (qsizetype i = from; i < to;) {
            const char32_t c = QChar::isHighSurrogate(f.at(i).unicode()) && i + 1 < to
                                   ? QChar::surrogateToUcs4(f.at(i), f.at(i + 1))
                                   : char32_t(f.at(i).unicode());
            const qsizetype length = c > 0xFFFF ? 2 : 1;
            if (!is_letter_or_number(c)) {
                if (start >= 0) add(start, i);
                start = -1;
            } else if (is_ideographic(c)) {
                if (start >= 0) add(start, i);
                add(i, i + length);
                start = -1;
            } else if (start < 0) {
                start = i;
            }
            i += length;
        }
        if (start >= 0) add(start, to);
        from = to;
    }
    return words;
}

QString indexed_words(const QString& text) {
    QString joined;
    for (const SearchWord& word : search_words(text)) {
        if (!joined.isEmpty()) joined += QLatin1Char(' ');
        joined += word.folded;
    }
    return joined;
}

}  // namespace tallimar
