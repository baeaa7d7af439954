// What the undo history of a long review costs: a long manual is opened, 300 points are placed over
// its pages, then 1,000 undoable changes (edits, moves, new points, deletions) are made as the
// window's commands make them. Prints the process's memory from the first change to the last, and
// the time to take the last changes back and do them again. Twice, each in a process of its own:
// on the review session alone, and in the real window, whose points panel follows every change.
// Prints figures; not a test.
//
//   undo_bench [pdf] [changes]   (default /usr/share/doc/octave/octave.pdf, 1000)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/main_window.h"
#include "pdf/document.h"
#include "process_memory.h"

using namespace tallimar;

namespace {

const char* const manual_default = "/usr/share/doc/octave/octave.pdf";
constexpr int placed_points = 300;
// Undone and done again after the changes: in the window each step redraws the points panel.
constexpr int undone_changes = 100;

using bench::status_kb;

double mb(long kb) { return double(kb) / 1024.0; }

QString internal_text(const QString& id, int round) {
    return QStringLiteral(
               "Druckstufe mit Lieferant prüfen, Punkt %1 (Runde %2);\nsiehe Abschnitt 4.2 "
               "\"Werkstoffe\"")
        .arg(id)
        .arg(round);
}

QString response_text(int page_index, const QString& id) {
    return QStringLiteral(
               "octave.pdf - Page %1 - Point %2 :\n\nThe pump is rated for PN16; coating C3 is "
               "offered instead of C4 as agreed in the kick-off meeting.")
        .arg(page_index + 1)
        .arg(id);
}

struct Point {
    int page_index;
    QString id;
};

// The changes a review makes, in a fixed pseudo-random order: mostly edits and moves, some new
// points and some deletions, so that the number of points stays near where it started. The events
// each change posts are handled before the next, as between two clicks: a loop that never returns
// to the event loop piles up what the widgets put off (about 40 kB a change in the window).
void make_changes(QApplication& app, ReviewSession& session, std::vector<Point>& points, int page_count,
                  int changes) {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> position(0.05, 0.95);
    for (int step = 0; step < changes; ++step, app.processEvents()) {
        const int kind = int(random() % 10);
        if (points.empty() || kind < 2) {
            const int page_index = int(random() % unsigned(page_count));
            const QString id = session.store().next_point_id(page_index);
            session.add_point(page_index, id, internal_text(id, step), response_text(page_index, id),
                              position(random), position(random));
            points.push_back({page_index, id});
            continue;
        }
        const std::size_t which = random() % points.size();
        const Point point = points[which];
        if (kind < 4) {
            session.remove_point(point.page_index, point.id);
            points.erase(points.begin() + std::ptrdiff_t(which));
        } else if (kind < 7) {
            session.edit_point(point.page_index, point.id, internal_text(point.id, step),
                               response_text(point.page_index, point.id), position(random), position(random));
        } else {
            session.move_point(point.page_index, point.id, position(random), position(random));
        }
    }
}

// Places the points and makes the changes on the session, then takes the last ones back and does
// them again; prints what that cost.
void measure(QApplication& app, ReviewSession& session, int page_count, int changes) {
    std::vector<Point> points;
    for (int n = 0; n < placed_points; ++n) {
        const int page_index = int(qint64(n) * page_count / placed_points);
        const QString id = session.store().next_point_id(page_index);
        session.add_point(page_index, id, internal_text(id, 0), response_text(page_index, id),
                          0.1 + 0.002 * n, 0.9 - 0.002 * n);
        points.push_back({page_index, id});
        app.processEvents();
    }

    const long rss_start = status_kb("VmRSS");
    const long peak_start = status_kb("VmHWM");
    QElapsedTimer timer;
    timer.start();
    make_changes(app, session, points, page_count, changes);
    const double change_ms = double(timer.nsecsElapsed()) / 1e6;
    const long rss_end = status_kb("VmRSS");
    const long peak_end = status_kb("VmHWM");

    const std::string after_changes = session.store().json().dump();
    const int steps = std::min(changes, undone_changes);
    timer.restart();
    for (int i = 0; i < steps; ++i, app.processEvents()) session.undo();
    const double undo_ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    for (int i = 0; i < steps; ++i, app.processEvents()) session.redo();
    const double redo_ms = double(timer.nsecsElapsed()) / 1e6;
    const bool same = session.store().json().dump() == after_changes;

    std::printf("  %d points placed, %d changes (%d steps in the history), %zu points at the end\n",
                placed_points, changes, session.history_size(), points.size());
    std::printf("  changes: %.0f ms (%.2f ms each)\n", change_ms, change_ms / changes);
    std::printf("  VmRSS from the first change to the last: %.1f MB -> %.1f MB, %+.1f MB (target < 20 MB)\n",
                mb(rss_start), mb(rss_end), mb(rss_end - rss_start));
    std::printf("  VmHWM from the first change to the last: %.1f MB -> %.1f MB, %+.1f MB\n", mb(peak_start),
                mb(peak_end), mb(peak_end - peak_start));
    std::printf(
        "  the last %d changes undone: %.3f ms each, done again: %.3f ms each; the store as it was: %s\n",
        steps, undo_ms / steps, redo_ms / steps, same ? "yes" : "NO");
}

// Runs the case in a child process, so that its memory figures are its own.
template <typename Case>
void run_case(const char* name, Case run) {
    std::printf("%s:\n", name);
    bench::run_in_child(run);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window remembers pages and recent files in its settings: here in a folder that goes with it.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString manual = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(manual_default);
    const int changes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    if (!QFileInfo::exists(manual)) {
        std::printf("%s is missing: run scripts/bench-docs (or pass a long PDF)\n", qPrintable(manual));
        return 0;
    }
    // Opened from a folder of its own, so that nothing is looked for or written beside the original.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(manual).fileName());
    if (!QFile::copy(manual, copy)) {
        std::printf("cannot copy %s to %s\n", qPrintable(manual), qPrintable(copy));
        return 1;
    }
    std::printf("%s, %d changes after %d points placed\n", qPrintable(QFileInfo(manual).fileName()), changes,
                placed_points);

    run_case("the review session alone, the document open", [&] {
        const std::unique_ptr<pdf::Document> document = pdf::Document::open(copy);
        ReviewSession session;
        session.replace_store(CommentStore::with_empty_pages(document->page_count()));
        measure(app, session, document->page_count(), changes);
    });
    run_case("the window, its points panel following every change", [&] {
        PDFViewer window;
        if (!window.load_pdf(copy)) {
            std::printf("  cannot open %s\n", qPrintable(copy));
            return;
        }
        measure(app, window.review().session(), window.doc()->page_count(), changes);
    });
    return 0;
}
