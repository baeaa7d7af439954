#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

#include "pdf/document.h"
#include "reports/comment_matrix.h"
#include "reports/export_progress.h"

namespace tallimar {

// A line of a revision's text as the comparison sees it.
struct RevisionLine {
    QString text;          // trimmed
    QString key;           // folded, blanks left out: lines with equal keys hold the same text
    QRectF bounds;         // displayed page units, as PageLine
    bool running = false;  // a running header or footer: its page number changes as pages move
    QString clause;        // the clause the line stands in (PageLayout), carried ones included
};

struct RevisionPage {
    QSizeF size;       // displayed
    int rotation = 0;  // the page's own turn
    std::vector<RevisionLine> lines;
    QString heading_at_top;  // the clause in force where the page begins
};

// The text of one revision of a document, every page read once. A page whose text cannot be read
// (damaged, or taking longer than its budget) has no lines.
class RevisionText {
public:
    // Reads every page of doc; progress, when given, advances by one per page, and once it is
    // cancelled the reading stops early and cancelled() says so.
    RevisionText(const pdf::Document& doc, ExportProgress* progress = nullptr);

    int page_count() const { return int(pages_.size()); }
    const RevisionPage& page(int index) const { return pages_[index]; }
    bool cancelled() const { return cancelled_; }
    // Pages whose text could not be read, counted from 1.
    const std::vector<int>& unreadable_pages() const { return unreadable_; }

    // The clause of the page's line whose top is at y (the one nearest y when none is): the clause
    // its text block stands in, in its own column, else the one carried from the pages before.
    QString clause_at(int page, double y) const;

private:
    std::vector<RevisionPage> pages_;
    std::vector<int> unreadable_;
    bool cancelled_ = false;
};

// Two revisions of a document, read.
struct RevisionPair {
    std::unique_ptr<pdf::Document> old_doc, new_doc;  // open, on the thread that read them
    std::unique_ptr<RevisionText> old_text, new_text;
};
// Opens and reads both; progress counts their pages (its total set here). Once progress is cancelled
// the reading stops early: then the texts are unfinished, or missing. Throws when a revision cannot
// be opened.
RevisionPair read_revisions(const QString& old_path, const QString& new_path, ExportProgress& progress);

// A line of a revision: its page and its place in the page's lines.
struct LineRef {
    int page = 0;
    int line = 0;
};

// The copies of one text in an earlier and a later revision, paired: each old copy with the new
// copy nearest to where its old page went (by page, then by its height on the page), the nearest
// pairs first. For each old copy the index of its new copy, or -1 for a copy the new revision no
// longer holds.
std::vector<int> pair_copies(const std::vector<LineRef>& old_copies, const std::vector<LineRef>& new_copies,
                             const std::vector<int>& page_map, const RevisionText& old_text,
                             const RevisionText& new_text);

// The key of a line's text: folded for matching, blanks left out, so that text drawn glyph by glyph
// (with spaces guessed from the gaps) keys as the same text set in one piece.
QString line_key(const QString& text);

// Displayed page coordinates turned back into the page's own, unturned ones (and the reverse):
// the text of a page keeps its own coordinates when only the page's /Rotate changes.
QPointF unturned(QPointF displayed, QSizeF displayed_size, int rotation);
QPointF turned(QPointF own, QSizeF displayed_size, int rotation);
QRectF unturned(const QRectF& displayed, QSizeF displayed_size, int rotation);

}  // namespace tallimar
