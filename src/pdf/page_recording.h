#pragma once

#include <QImage>
#include <QString>
#include <array>

struct fz_context;
struct fz_display_list;

namespace tallimar::pdf {

// A page recorded for drawing at one zoom and turn: made on the thread that owns the document
// (Document::record), drawn on any thread, also after the document has closed. Drawing is the part
// of rendering that takes time (rasterizing, decoding images); recording only reads the page.
class PageRecording {
public:
    PageRecording(fz_display_list* list, std::array<float, 6> ctm, int x0, int y0, int width, int height,
                  int page_index, QString file_name);
    ~PageRecording();
    PageRecording(const PageRecording&) = delete;
    PageRecording& operator=(const PageRecording&) = delete;

    int page_index() const { return page_index_; }
    // Opaque RGB32 image of the page on white, the size Document::render gives. Throws PdfError. On a
    // thread other than the first, only while a DrawingThreadContext is entered there.
    QImage draw() const;

private:
    fz_display_list* list_;
    std::array<float, 6> ctm_;
    int x0_, y0_, width_, height_;
    int page_index_;
    QString file_name_;
};

// A page recorded in page units as one reading of a file keeps it (Document::kept_recordings), for
// another reading of the same file on another thread to keep as well (Document::keep): that one then
// draws the page at any zoom and turn without reading it again, and its images decoded once serve
// both.
class KeptRecording {
public:
    KeptRecording(fz_display_list* list, int page_index);
    ~KeptRecording();
    KeptRecording(const KeptRecording&) = delete;
    KeptRecording& operator=(const KeptRecording&) = delete;

private:
    friend class Document;
    fz_display_list* list_;
    int page_index_;
};

// The renderer for one more thread: made on the thread that opens documents, entered on the new
// thread for as long as that thread draws, and destroyed once the thread has left it.
class DrawingThreadContext {
public:
    DrawingThreadContext();
    ~DrawingThreadContext();
    DrawingThreadContext(const DrawingThreadContext&) = delete;
    DrawingThreadContext& operator=(const DrawingThreadContext&) = delete;

    void enter();
    void leave();

private:
    fz_context* ctx_;
};

}  // namespace tallimar::pdf
