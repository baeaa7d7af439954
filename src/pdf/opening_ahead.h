#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <thread>

#include "pdf/page_recording.h"

namespace tallimar::pdf {

class Document;

// Opens a document and draws the page it will be shown at on a thread of its own, while the program
// is still building its window. The window takes both when it opens that same document. A failure
// here is kept quiet: the window's own open then tries again, and reports it.
class OpeningAhead {
public:
    OpeningAhead(QString path, int page_index, double zoom, int rotation);
    // Waits for the thread.
    ~OpeningAhead();
    OpeningAhead(const OpeningAhead&) = delete;
    OpeningAhead& operator=(const OpeningAhead&) = delete;

    struct Opened {
        std::unique_ptr<Document> document;
        // The drawn page and how it was drawn; a null image when it could not be drawn.
        int page_index = -1;
        double zoom = 0;
        int rotation = 0;
        QImage image;
    };
    // Waits for the thread, then hands over what it made if it opened path; nothing otherwise. The
    // second call has nothing.
    Opened take(const QString& path);

private:
    void run() noexcept;

    const QString path_;
    Opened opened_;
    DrawingThreadContext context_;
    std::thread thread_;
};

}  // namespace tallimar::pdf
