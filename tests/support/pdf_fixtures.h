#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

namespace tallimar::test {

// One page of a generated PDF. Sizes are the MediaBox's, in points, before the page's own /Rotate.
struct FixturePage {
    double width = 612;
    double height = 792;
    int rotate = 0;           // the page's own /Rotate: 0, 90, 180 or 270
    bool content = true;      // a dark grey 50 x 50 square 10 points in from the MediaBox's top-left
                              // corner, and the text "Page {n}" in Helvetica below it
    QPointF mediabox_origin;  // lower-left corner of the MediaBox; not (0, 0) gives an offset MediaBox

    // Written out so that {w, h, rotate} needs no trailing members.
    FixturePage(double width = 612, double height = 792, int rotate = 0, bool content = true,
                QPointF mediabox_origin = {})
        : width(width), height(height), rotate(rotate), content(content), mediabox_origin(mediabox_origin) {}
};

// Writes a PDF of the given pages to folder/name with MuPDF and returns its path. Throws
// std::runtime_error when MuPDF fails.
QString write_pdf(const QString& folder, const QString& name, const std::vector<FixturePage>& pages);

// count copies of page (numbered texts), sharing one font; quick even for thousands of pages.
QString write_pdf(const QString& folder, const QString& name, int count, const FixturePage& page = {});

// The same as write_pdf, encrypted with AES-256: opening it needs user_password.
QString write_encrypted_pdf(const QString& folder, const QString& name, const QString& user_password,
                            const std::vector<FixturePage>& pages);

// The first keep_bytes bytes of source, written to folder/name: a file cut off in transfer.
QString write_truncated_copy(const QString& source, const QString& folder, const QString& name,
                             qint64 keep_bytes);

// A file named like a PDF that holds no PDF at all (a header line, then noise): nothing in it can
// be repaired into a document.
QString write_damaged_pdf(const QString& folder, const QString& name);

// A PDF written by hand from its objects (the first is "1 0 obj", and the trailer's /Root is 1 0 R),
// with a correct cross-reference table, so that MuPDF reads exactly what it says without repair.
QString write_raw_pdf(const QString& folder, const QString& name, const QList<QByteArray>& objects);

// A line of text on a page of write_text_pdf: its baseline's left end in points from the page's
// top-left corner, in Helvetica at size; the text in Latin-1.
struct FixtureText {
    QString text;
    double x = 72;
    double y = 72;
    double size = 11;
};

// How write_text_pdf draws its lines.
struct TextPdfOptions {
    QByteArray catalog_entries;  // put into the document catalog as they are (a /PageLabels tree)
    std::vector<int> rotations;  // each page's /Rotate, where given
    // Every character drawn on its own (in Courier, so that its place is known), last character
    // first, as some PDF writers set text.
    bool glyph_by_glyph = false;
    // Each page's MediaBox lower-left corner, where given; the lines stand where they would on a
    // MediaBox at (0, 0).
    std::vector<QPointF> origins = {};
};

// A PDF of US Letter pages (612 x 792) holding the given lines, written by hand; catalog_entries go
// into the document catalog as they are (for instance a /PageLabels tree).
QString write_text_pdf(const QString& folder, const QString& name,
                       const std::vector<std::vector<FixtureText>>& pages,
                       const QByteArray& catalog_entries = {});
QString write_text_pdf(const QString& folder, const QString& name,
                       const std::vector<std::vector<FixtureText>>& pages, const TextPdfOptions& options);

// A scan of source made by rendering each of its pages in gray at dpi and writing a PDF whose pages
// hold only those images (no text at all), of the same page sizes.
QString write_scanned_copy(const QString& source, const QString& folder, const QString& name, int dpi = 200);

// The centre of the content square in displayed page units (own /Rotate applied, origin at the
// displayed top-left corner); handy for checking which way a render is turned.
QPointF content_square_centre(const FixturePage& page);

}  // namespace tallimar::test
