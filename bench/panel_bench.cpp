// What the points panel costs the window's thread as the review grows: a long manual opened in the
// real window with 0, 100, 1,000 and 5,000 points in its comment file, and for each the time of
// one undo and one redo of a change (with the automatic save that follows), a new point and its
// save, one keystroke in the panel's filter, and opening the document with its points. Every
// figure includes the events the change posts (the list's layout, the repaint). Each size runs in
// a process of its own. Prints figures; not a test.
//
//   panel_bench [pdf]   (default /usr/share/doc/octave/octave.pdf)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "files/json_text.h"
#include "pdf/document.h"
#include "process_memory.h"
#include "review/points_panel.h"
#include "review/review_commands.h"

using namespace tallimar;

namespace {

const char* const manual_default = "/usr/share/doc/octave/octave.pdf";
constexpr int sizes[] = {0, 100, 1000, 5000};
// Each change is made this many times; the median is printed.
constexpr int repeats = 7;
// Typed into the filter one key at a time: the first keys keep most points, the last few.
const QString typed = QStringLiteral("dichtung");
// Words of the remarks, so that the filter keeps some points and drops others.
const char* const words[] = {"Werkstoffe", "Dichtung", "Flansch", "Pumpe", "Beschichtung", "Motor", "Ventil"};

// A comment file of count points spread evenly over the pages, as a review writes it.
std::string comment_file_text(int count, int page_count) {
    Json store = Json::object();
    for (int n = 0; n < count; ++n) {
        const int page_index = int(qint64(n) * page_count / std::max(count, 1));
        Json& page = store[std::to_string(page_index)];
        if (page.is_null()) page = Json::object();
        const std::string id = std::to_string(page_index + 1) + "." + std::to_string(page.size() + 1);
        Json record = Json::object();
        record["internal"] = "Druckstufe mit Lieferant prüfen (" + std::string(words[n % 7]) + "), Punkt " +
                             id + ";\nsiehe Abschnitt 4.2";
        record["response"] = "octave.pdf - Page " + std::to_string(page_index + 1) + " - Point " + id +
                             " :\n\nThe pump is rated for PN16; coating C3 is offered instead of C4.";
        record["norm_x"] = 0.1 + 0.8 * double(n % 17) / 17.0;
        record["norm_y"] = 0.1 + 0.8 * double(n % 23) / 23.0;
        page[id] = record;
    }
    return write_json_text(store, JsonEscaping::KeepNonAscii);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The milliseconds of work and of the events it posted.
template <typename Work>
double timed(QApplication& app, Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    app.processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double undo = 0, redo = 0, add = 0, key = 0, key_max = 0, open = 0;
};

Figures measure(QApplication& app, const QString& pdf, int count, int page_count) {
    const QString folder = QFileInfo(pdf).dir().filePath("Review and Response");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QFileInfo(pdf).completeBaseName() + "_NoRef.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(comment_file_text(count, page_count)));
    file.close();

    Figures figures;
    PDFViewer window;
    window.show();
    app.processEvents();
    figures.open = timed(app, [&] { window.load_pdf(pdf); });
    if (count == 0) return figures;
    ReviewSession& session = window.review().session();
    std::vector<double> undo, redo, add;
    for (int round = 0; round < repeats; ++round) {
        // A change in the middle of the document, then taken back and done again.
        const int page_index = page_count / 2;
        const QString id = session.store().next_point_id(page_index);
        add.push_back(timed(app, [&] {
            session.add_point(page_index, id, "new remark", "new response", 0.4, 0.4);
            window.auto_save_comments();
        }));
        undo.push_back(timed(app, [&] { window.undo_change(); }));
        redo.push_back(timed(app, [&] { window.redo_change(); }));
    }
    std::vector<double> keys;
    QLineEdit* field = window.points_panel()->filter_field;
    for (const QChar c : typed) keys.push_back(timed(app, [&] { field->insert(QString(c)); }));
    for (int i = 0; i < typed.size(); ++i) keys.push_back(timed(app, [&] { field->backspace(); }));
    figures.undo = median(undo);
    figures.redo = median(redo);
    figures.add = median(add);
    figures.key = median(keys);
    figures.key_max = *std::max_element(keys.begin(), keys.end());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString manual = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(manual_default);
    if (!QFileInfo::exists(manual)) {
        std::printf("%s is missing: run scripts/bench-docs (or pass a long PDF)\n", qPrintable(manual));
        return 0;
    }
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(manual).fileName());
    if (!QFile::copy(manual, copy)) {
        std::printf("cannot copy %s to %s\n", qPrintable(manual), qPrintable(copy));
        return 1;
    }
    const int page_count = pdf::Document::open(copy)->page_count();
    std::printf("%s (%d pages), the real window; medians of %d, in ms of the window's thread\n",
                qPrintable(QFileInfo(manual).fileName()), page_count, repeats);
    std::printf("%8s %8s %8s %10s %12s %12s %8s\n", "points", "undo", "redo", "new+save", "keystroke",
                "(slowest)", "open");
    // Each size in a process of its own; the figures come back through a pipe.
    std::vector<Figures> all;
    for (const int count : sizes) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return 1;
        bench::run_in_child([&] {
            close(pipe_ends[0]);
            // The window's lines on loading and saving would break up the table.
            if (!std::freopen("/dev/null", "w", stdout)) std::printf("  the window's lines stay\n");
            const Figures figures = measure(app, copy, count, page_count);
            const ssize_t written = write(pipe_ends[1], &figures, sizeof figures);
            close(pipe_ends[1]);
            if (written != ssize_t(sizeof figures)) std::printf("  lost the figures of %d points\n", count);
        });
        close(pipe_ends[1]);
        Figures figures;
        if (read(pipe_ends[0], &figures, sizeof figures) != ssize_t(sizeof figures)) figures = {};
        close(pipe_ends[0]);
        all.push_back(figures);
        std::printf("%8d %8.1f %8.1f %10.1f %12.1f %12.1f %8.1f\n", count, figures.undo, figures.redo,
                    figures.add, figures.key, figures.key_max, figures.open);
    }
    // The targets: 16 ms at 5,000 points and 1.5 x the cost at 100; opening within 1.2 x opening
    // with none, plus 30 ms.
    const Figures& none = all[0];
    const Figures& small = all[1];
    const Figures& large = all.back();
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    const auto change_target = [&](const char* what, double at_small, double at_large) {
        const double limit = std::min(16.0, 1.5 * at_small);
        std::printf("  %-22s %.1f ms at %d points, target %.1f ms (16 ms, 1.5 x %.1f ms): %s\n", what,
                    at_large, sizes[3], limit, at_small, verdict(at_large <= limit));
    };
    std::printf("targets:\n");
    change_target("undo", small.undo, large.undo);
    change_target("redo", small.redo, large.redo);
    change_target("new point and its save", small.add, large.add);
    change_target("filter keystroke", small.key_max, large.key_max);
    const double open_limit = 1.2 * none.open + 30.0;
    std::printf("  %-22s %.1f ms at %d points, target %.1f ms (1.2 x %.1f ms + 30 ms): %s\n", "opening",
                large.open, sizes[3], open_limit, none.open, verdict(large.open <= open_limit));
    return 0;
}
