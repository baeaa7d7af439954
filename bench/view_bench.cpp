// Drives the real main window offscreen on real PDFs and sets its times against MuPDF alone:
// opening to the first painted screen, a zoom step and a rotation, then peak memory, and MuPDF
// rendering every page (what a view that renders everything would pay at every step).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "mupdf_floor.h"
#include "pdf/document.h"
#include "view/clickable_label.h"

using namespace tallimar;

namespace {

// Used when the command line names no PDF: the first argument replaces the long one, the second
// the short one.
const char* const long_default = "/usr/share/doc/octave/octave.pdf";
const char* const short_default = "/usr/share/doc/octave/refcard-a4.pdf";

// Linux gives ru_maxrss in kilobytes, so 262144 becomes 256 MB. It is a high-water mark that never
// falls, so when it is read matters.
double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Matches the label exactly and returns null when no button has it. The callers click the result
// at once, so their texts must follow the window's labels.
QPushButton* button(PDFViewer& window, const QString& text) {
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// While the container is still shorter than its layout needs, the canvases' positions cannot yet
// be relied on to tell which pages are in view.
bool laid_out(PDFViewer& window) {
    return window.page_column().page_container()->height() >=
           window.page_column().page_layout()->minimumSize().height();
}

// Pages whose canvases the view shows.
std::vector<int> visible_pages(PDFViewer& window) {
    std::vector<int> pages;
    // Scrolling moves the container up behind the viewport, so its negated position is the visible
    // top in its own coordinates: at y -500, the view starts at 500.
    const QRect view(-window.page_column().page_container()->pos(),
                     window.page_column().scroll_area()->viewport()->size());
    for (int i = 0; i < window.page_column().page_layout()->count(); ++i)
        if (ClickableLabel* canvas = window.page_column().canvas_at(i);
            canvas && canvas->geometry().intersects(view))
            pages.push_back(i);
    return pages;
}

bool screen_ready(PDFViewer& window) {
    if (!laid_out(window)) return false;
    const std::vector<int> pages = visible_pages(window);
    // No canvas in view means the pages are not there yet, not that the screen is finished.
    if (pages.empty()) return false;
    // A canvas that shows text instead of an image also counts as done; otherwise the wait would
    // run into its time limit.
    for (const int i : pages)
        if (window.page_column().canvas_at(i)->pixmap().isNull() &&
            window.page_column().canvas_at(i)->text().isEmpty())
            return false;
    return true;
}

// Runs the event loop until every canvas in view has its image, then paints the window.
double until_painted(PDFViewer& window, const QElapsedTimer& clock) {
    while (!screen_ready(window)) {
        // Returns at once when no events are pending, so no sleep is added to the measured time.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // After two minutes the whole run ends, as there is no figure to print.
        if (clock.elapsed() > 120'000) {
            std::fprintf(stderr, "the first screen never finished\n");
            std::exit(1);
        }
    }
    // repaint() paints before it returns, while update() would only queue it, so the painting is
    // inside the time.
    window.repaint();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Lets the neighbours' renders and deferred deletions finish before the next measurement.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Figure {
    const char* what;
    double view_s;
    double floor_s;
    size_t pages;
};

void print(const Figure& f) {
    // A floor of 100 ms gives a target of 1.5 * 100 + 150 = 300 ms.
    const double target = 1.5 * f.floor_s + 0.150;
    std::printf("  %-12s %8.1f ms   floor %7.1f ms (%zu page%s)   target %7.1f ms  %s\n", f.what,
                f.view_s * 1e3, f.floor_s * 1e3, f.pages, f.pages == 1 ? "" : "s", target * 1e3,
                f.view_s <= target ? "met" : "MISSED");
}

void measure(const QString& path, double zoom) {
    bench::MupdfFloor floor(path);
    PDFViewer window;
    // Set before loading, so that the first screen is rendered at the zoom being measured. Showing
    // the window and settling also come before the clock starts.
    window.page_column().set_view(zoom, 0);
    window.show();
    settle();

    QElapsedTimer clock;
    clock.start();
    window.load_pdf(path);
    const double load_call = double(clock.nsecsElapsed()) / 1e9;
    // Runs on the same clock as load_call and so includes it.
    const double opened = until_painted(window, clock);
    std::vector<int> pages = visible_pages(window);
    const Figure open_figure{"first screen", opened, floor.open_and_render(pages, zoom, 0), pages.size()};
    std::printf("%s, %d pages, zoom %.1f (load_pdf itself %.1f ms)\n", qPrintable(QFileInfo(path).fileName()),
                window.doc()->page_count(), zoom, load_call * 1e3);
    print(open_figure);
    settle();

    clock.restart();
    button(window, "+")->click();
    const double zoomed = until_painted(window, clock);
    pages = visible_pages(window);
    // The zoom is read back from the window because the click changed it; MuPDF must render the
    // same pages at the same size for a fair floor.
    print({"zoom step", zoomed, floor.render(pages, window.page_column().zoom_level(), 0), pages.size()});
    settle();

    clock.restart();
    button(window, "Rotate 90°")->click();
    const double rotated = until_painted(window, clock);
    pages = visible_pages(window);
    print({"rotation", rotated,
           floor.render(pages, window.page_column().zoom_level(), window.page_column().rotation()),
           pages.size()});
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this must come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString long_pdf = argc > 1 ? QString(argv[1]) : QString(long_default);
    const QString short_pdf = argc > 2 ? QString(argv[2]) : QString(short_default);
    // Both files are checked before anything is measured, and a missing one ends the run without
    // an error code.
    for (const QString& path : {short_pdf, long_pdf}) {
        if (!QFileInfo::exists(path)) {
            std::printf("%s is missing: run scripts/bench-docs (or pass a long and a short PDF)\n",
                        qPrintable(path));
            return 0;
        }
    }

    for (const QString& path : {short_pdf, long_pdf})
        for (const double zoom : {1.0, 2.0}) measure(path, zoom);
    // Printed before the full rendering below, which would otherwise raise the peak.
    std::printf("peak memory of the view runs: %.0f MB (target < 400 MB)\n", peak_mb());

    // What rendering every page at every step costs, as MuPDF alone; holding those images as
    // screen pixmaps would take the memory shown.
    bench::MupdfFloor floor(long_pdf);
    for (const double zoom : {1.0, 2.0}) {
        double pixels = 0;
        const double seconds = floor.render_all(zoom, &pixels);
        // Four bytes a pixel: 262,144,000 pixels come to 1000 MB.
        std::printf("MuPDF alone, every page of %s at zoom %.1f: %.2f s; holding them all: %.0f MB\n",
                    qPrintable(QFileInfo(long_pdf).fileName()), zoom, seconds, pixels * 4 / (1 << 20));
    }
    return 0;
}
