#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "base/error.h"

namespace tallimar::pdf {

class PageRecording;
class KeptRecording;
struct RecognizedPage;

// A MuPDF failure. what() says what went wrong in plain words for the user; detail() keeps MuPDF's
// own description for the log (empty when the message says it all).
class PdfError : public Error {
public:
    using Error::Error;
    PdfError(const std::string& message, std::string detail) : Error(message), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The most pixels one page image may have (160 MB at four bytes a pixel). Desktop systems
// overcommit memory, so a larger render would not fail cleanly: it is refused before it starts.
inline constexpr qint64 max_page_pixels = 40'000'000;

// An open document. Not copyable; owns its MuPDF objects. Every method throws PdfError on failure.
class Document {
public:
    // Opens the document and reads its page count and its first page's size; the other pages'
    // sizes are read as they are asked for. A file that cannot be opened, has no page or claims
    // more pages than it has objects fails here; a document that needs a password fails with a
    // message saying so. Pages that the file states but does not hold are damaged pages.
    static std::unique_ptr<Document> open(const QString& path);
    // The PDF made of another document (a Word or text file): pages are read from pdf_path, while
    // path() and every message name the document itself, whose review this is.
    static std::unique_ptr<Document> open_converted(const QString& pdf_path, const QString& document_path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document as the user knows it: the file its review, its comment file and its reports
    // belong to.
    const QString& path() const { return path_; }
    // The PDF whose pages are shown and read: path() itself, or the PDF converted from it.
    const QString& pdf_path() const { return pdf_path_.isEmpty() ? path_ : pdf_path_; }
    int page_count() const;

    // The page as displayed (own rotation applied), in page units (1/72 inch). Reads the page tree
    // as far as this page when its size is not known yet.
    QSizeF page_size(int page_index) const;
    // Whether page_size() of the page answers without reading: pages are known in page order.
    bool page_size_known(int page_index) const;
    // The page's size when it is known, the first page's until then; never reads.
    QSizeF known_page_size(int page_index) const;
    // How many pages' sizes are known, from the first page on.
    int page_sizes_known() const;
    // Reads the sizes of up to the next pages pages; returns page_sizes_known(). Each page costs
    // about as much as reading one object of the file.
    int read_page_sizes(int pages);

    // Opaque RGB32 image (the screen's own format) of the page scaled by zoom and turned clockwise
    // by rotation degrees, on white, annotations drawn; its size is rendered_pixel_rect() of the
    // page. Refuses images of more than max_page_pixels.
    QImage render(int page_index, double zoom, int rotation) const;
    // The same page recorded for drawing on another thread: what render() checks and reads happens
    // here, on this document's thread; the drawing itself is the recording's draw().
    std::shared_ptr<const PageRecording> record(int page_index, double zoom, int rotation) const;
    // The recordings this document keeps, newest first, for another reading of the same file.
    std::vector<std::shared_ptr<const KeptRecording>> kept_recordings() const;
    // Keeps a recording of this file that another reading of it made, as if made here; on this
    // document's thread. One of a page beyond this reading's last is left alone.
    void keep(const KeptRecording& recording);

    // Where needle stands in the page's text, ignoring case: for each occurrence, in reading order,
    // the boxes of its pieces (one per line it spans), in page units with the origin at the
    // displayed page's top-left corner. A damaged page has none. At most max_found_boxes boxes.
    std::vector<std::vector<QRectF>> find_text(int page_index, const QString& needle) const;
    static constexpr int max_found_boxes = 1000;

    // The label printed on each page, from the document's /PageLabels ("iii", "A-4", "41"); the
    // page number counted from 1 where the document gives none. Never throws: a page-label tree
    // that cannot be read gives the page numbers.
    QStringList page_labels() const;

    // The lines of text on the page in MuPDF's reading order, each with the box of its glyphs in
    // displayed page units (own rotation applied, origin at the displayed top-left corner, y down).
    // A page without text (a scan) has none.
    struct TextLine {
        QString text;
        QRectF bounds;
        QPointF direction{1, 0};  // the way its text runs, a unit vector in displayed page units
    };
    std::vector<TextLine> text_lines(int page_index) const;
    // The words recognized on the page when it has no text of its own and its text was recognized
    // (ocr_engine.h; kept in the recognized-text cache under the file's content fingerprint); null
    // otherwise. text_lines() and find_text() use them where the page has no text. Never recognizes.
    std::shared_ptr<const RecognizedPage> recognized_text(int page_index) const;
    bool text_recognized(int page_index) const { return recognized_text(page_index) != nullptr; }
    // What tells the file's content apart for that cache (content_fingerprint); read once.
    const QString& content_fingerprint() const;
    // The page in gray at zoom (page units to pixels), annotations left out, for recognition.
    QImage render_gray(int page_index, double zoom) const;

    // The page's own turn, clockwise: 0, 90, 180 or 270; 0 for a page whose /Rotate cannot be read
    // and for documents other than PDF.
    int page_rotation(int page_index) const;

    struct Impl;

private:
    Document(QString path, std::unique_ptr<Impl> impl);
    QString path_;
    QString pdf_path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallimar::pdf
