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
    PageRecording(fz_display_list* list, std::array<float, 6> ctm, int x0, int y0, int width, int height, int page_index,
                  QString file_name);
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
