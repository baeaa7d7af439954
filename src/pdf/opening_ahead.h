#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace tallimar::pdf {

class Document;

// Opens a document and draws the page it will be shown at on a thread of its own, while the program
// is still building its window. The window takes both when it opens that same document. A failure
// here is kept quiet: the window's own open then tries again, and reports it.
//
// The window never waits long for it: a first page that takes longer than a moment to draw is
// stopped and drawn by the window's own page drawing, which shows what takes too long; a file that
// MuPDF cannot be stopped on is left to the thread, and the window opens the document itself.
class OpeningAhead {
public:
    OpeningAhead(QString path, int page_index, double zoom, int rotation);
    // Stops the work if it is still under way; does not wait for it.
    ~OpeningAhead();
    OpeningAhead(const OpeningAhead&) = delete;
    OpeningAhead& operator=(const OpeningAhead&) = delete;

    // How long take() waits for the work at most, and then for the stopped work to end.
    static constexpr int take_wait_ms = 250;
    static constexpr int stop_wait_ms = 100;

    struct Opened {
        std::unique_ptr<Document> document;
        // The drawn page and how it was drawn; a null image when it could not be drawn in time.
        int page_index = -1;
        double zoom = 0;
        int rotation = 0;
        QImage image;
    };
    // Hands over what the thread made if it opened path; nothing otherwise. The second call has
    // nothing.
    Opened take(const QString& path);

    struct Shared;

private:
    const QString path_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tallimar::pdf
