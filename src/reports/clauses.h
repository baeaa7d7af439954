#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

#include "reports/comment_matrix.h"

namespace tallimar {

// The clauses of a page and the text under a point, found from the page's text lines laid out as a
// reader reads them: the lines are turned so that their text runs left to right (a page turned by
// its own rotation, or text set turned on an upright page, reads the same), side-by-side columns are
// read one after the other (a line that crosses the gutter, such as a full-width heading, a running
// header or a single-column part, stands between them), and lines that follow each other closely in
// one column make one text block.
//
// A clause begins with a text block whose first line starts with a clause number: a heading
// ("4 General", "4.2.1 Flanges", "A.1 Scope", "7. Testing"), a numbered clause line ("1.2 The pumps
// shall deliver ...", a number of two or more levels followed by its text), a numbered item
// ("4.2 a) The casing ..."), or a lettered item ("a) ..." / "(a) ...") under a numbered clause,
// which is clause "4.2 a)". Page headers and footers that carry the page number stand in the outer
// band of the page and are neither clauses nor part of a clause's text.

// The most characters a clause's title keeps when it is a clause line rather than a heading; cut at a
// word, with "…".
inline constexpr int clause_title_limit = 60;
// The most characters of a clause's own text; cut at a word, with "…".
inline constexpr int clause_text_limit = 600;

struct Clause {
    QString number;   // "4.2.1", "A.1", "4.2 a)"
    QString title;    // what the clause is called: the heading line, or the clause line's start cut to
                      // clause_title_limit ("1.2 The pumps shall deliver 40 m3/h at…")
    QString heading;  // the title without its number
    QString text;     // its lines on this page up to the next clause, number included; blocks apart
                      // by a line break, at most clause_text_limit characters
    QRectF bounds;    // of its first line, in displayed page units
};

// The number a line starts a clause with, as the line stands (no lettered item, which needs the
// clause it stands in); empty for a line that starts none.
QString clause_number(const QString& line);

// Texts that stand in the outer band of three or more pages of a document (a running header without
// a page number, such as a chapter's name, or a company's footer): they are neither clauses nor part
// of a clause's text. Keyed by running_text_key.
using RunningTexts = QSet<QString>;
// The texts of the lines in the outer band of a page, laid out as PageLayout lays it out; page is its
// displayed size.
QStringList outer_band_texts(const std::vector<PageLine>& lines, QSizeF page);
// The texts of each page's outer band (outer_band_texts) that three or more pages share.
RunningTexts repeated_running_texts(const std::vector<QStringList>& band_texts);
// A band text as it is compared between pages: blanks made single, and the figures of a text that
// starts no clause made one ("Rev 3 - 12" and "Rev 3 - 13" are the same).
QString running_text_key(const QString& text);

class PageLayout {
public:
    // lines in displayed page units (origin at the displayed top-left corner, y down), as the text
    // extraction gives them; page is the displayed size (zero when not known: then no line counts as
    // a page header or footer). carried_number is the number of the clause in force where the page
    // begins, for a lettered item at its top. A line in the outer band whose text is one of running
    // counts as a page header or footer too.
    explicit PageLayout(const std::vector<PageLine>& lines, QSizeF page = {},
                        const QString& carried_number = {}, const RunningTexts& running = {});

    // The page's clauses in reading order.
    const std::vector<Clause>& clauses() const { return clauses_; }
    // The text of the page before its first clause (the end of the clause carried from the page
    // before), blocks apart by a line break, at most clause_text_limit characters.
    const QString& leading_text() const { return leading_; }

    // The index in clauses() of the clause the point (displayed page units) stands in: that of the
    // block under the point, or the nearest clause before it in reading order in its own column; -1
    // when the page has none before the point (the clause is the one carried from earlier pages).
    int clause_index_at(QPointF point) const;
    // clause_index_at's title, or empty.
    QString clause_at(QPointF point) const;
    // The title of the page's last clause, or empty.
    QString last_clause() const;
    // The whole sentence under the point; for a clause line group that fits matrix_text_limit, the
    // whole group. Within matrix_text_limit characters; empty when no line is near the point
    // (line_at).
    QString text_at(QPointF point) const;

private:
    struct Line {
        QString text;
        QRectF box;  // upright
        int block = -1;
        int start = 0;  // of its text in its block's text
    };
    struct Block {
        std::vector<int> lines;  // in order
        QString text;            // its lines joined by blanks
        QRectF box;              // upright
        int clause = -1;         // the clause in force in the block
        bool starts_clause = false;
        bool running = false;  // a page header or footer
    };

    QPointF upright(QPointF displayed) const;
    QRectF upright(const QRectF& displayed) const;
    int block_at(QPointF upright_point, int* line) const;

    int quarter_ = 0;            // how far the text is turned from upright, in quarter turns clockwise
    std::vector<Line> lines_;    // in reading order
    std::vector<QRectF> shown_;  // each line's box as displayed
    std::vector<PageLine> upright_lines_;
    std::vector<Block> blocks_;  // in reading order
    std::vector<Clause> clauses_;
    QString leading_;
};

}  // namespace tallimar
