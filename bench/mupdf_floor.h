#pragma once

#include <QString>
#include <vector>

namespace tallimar::bench {

// MuPDF on its own, used the way a command-line renderer uses it (open, render each page to an RGB
// pixmap, drop it): the floor that the view's figures are set against. Owns its own context.
class MupdfFloor {
public:
    explicit MupdfFloor(const QString& path);
    ~MupdfFloor();
    MupdfFloor(const MupdfFloor&) = delete;
    MupdfFloor& operator=(const MupdfFloor&) = delete;

    // Seconds to open the file afresh (cold cache) and render pages.
    double open_and_render(const std::vector<int>& pages, double zoom, int rotation);
    // Seconds to render pages of the open document.
    double render(const std::vector<int>& pages, double zoom, int rotation);
    // Seconds to render every page; pixels receives the sum of their pixel counts.
    double render_all(double zoom, double* pixels);

private:
    void open();
    void close();
    QString path_;
    struct Impl;
    Impl* impl_;
};

}  // namespace tallimar::bench
