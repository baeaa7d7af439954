#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

namespace tallimar {

class PDFViewer;

// Renders page canvases when they come into view or next to it and drops images far from it, so
// that opening, zooming and turning cost the same for 3 pages as for 1,000. Watches the page
// column's scrolling and size; every pass runs from the event loop. Once the view has its images,
// reads the other pages' sizes in short slices while the window is idle.
class PageLoader : public QObject {
    Q_OBJECT

public:
    explicit PageLoader(PDFViewer* viewer);

    // The canvases were rebuilt: forget what was known about the old ones and plan a pass.
    void reset(int page_count);
    void schedule();
    // One pass now: render the canvases in and near the view, drop far ones.
    void update_now();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void read_page_sizes();

    PDFViewer* const viewer_;
    QTimer timer_;
    QTimer sizes_timer_;
    // Pages that failed to render or were refused; not tried again until the next rebuild.
    std::vector<bool> given_up_;
};

}  // namespace tallimar
