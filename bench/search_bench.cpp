// The project search index on a real project: a 1,158-page manual and ten shorter documents. Sets the
// time the indexer takes to build the index against MuPDF's own text extraction of the same pages
// (mutool draw -F stext), watches how long the event loop of the indexer's thread is held up meanwhile,
// then gives the index's size against the text it holds, the time of a range of queries, and the
// time to open an index that is already current.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "pdf/document.h"
#include "search/project_indexer.h"
#include "search/project_search.h"
#include "search/search_index.h"
#include "search/search_panel.h"
#include "search/search_query.h"

using namespace tallimar;

namespace {

const char* const manual_path = "/usr/share/doc/octave/octave.pdf";
constexpr int short_documents = 10;
// Longer than this, a document found on the machine is not one of the short ones.
constexpr int short_page_limit = 200;
// Pages of the manual cut out when the machine holds fewer short PDFs than wanted (1-based, inclusive).
constexpr std::pair<int, int> extract_ranges[] = {{100, 160}, {300, 329},   {520, 599}, {800, 844},
                                                  {950, 969}, {1050, 1089}, {200, 249}, {400, 421},
                                                  {650, 725}, {1100, 1134}};
constexpr int runs = 3;
constexpr int query_runs = 20;
constexpr int first_hits = 40;
// A frame at 60 Hz: a gap longer than this is a stutter the user sees.
constexpr qint64 frame_ns = 16'000'000;

constexpr double ratio_target = 1.5;
constexpr double size_target = 1.5;
constexpr double first_target_ms = 50;
constexpr double all_target_ms = 200;

struct Document {
    QString origin;  // where the content came from, as printed
    QString path;    // the copy in the project
    int pages = 0;
};

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms(qint64 ns) { return double(ns) / 1e6; }

int page_count(const QString& path) {
    try {
        return pdf::Document::open(path)->page_count();
    } catch (const std::exception&) {
        return 0;
    }
}

bool run_mutool(const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("mutool"), arguments);
    if (!process.waitForFinished(-1)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The short PDFs that the machine's documentation holds, in path order so that runs compare.
QStringList short_pdfs_on_machine() {
    QStringList found;
    QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).canonicalFilePath() != QFileInfo(manual_path).canonicalFilePath()) found << path;
    }
    found.sort();
    return found;
}

std::vector<Document> make_project(const QString& folder) {
    std::vector<Document> documents;
    const QString manual_copy = QDir(folder).filePath(QStringLiteral("manual.pdf"));
    if (!QFile::copy(manual_path, manual_copy)) return {};
    documents.push_back({manual_path, manual_copy, page_count(manual_copy)});

    int made = 0;
    const auto next_name = [&] {
        return QDir(folder).filePath(QStringLiteral("short_%1.pdf").arg(++made, 2, 10, QChar('0')));
    };
    for (const QString& path : short_pdfs_on_machine()) {
        if (made == short_documents) break;
        const int pages = page_count(path);
        if (pages < 1 || pages > short_page_limit) continue;
        const QString copy = next_name();
        if (!QFile::copy(path, copy)) {
            --made;
            continue;
        }
        documents.push_back({path, copy, pages});
    }
    for (const auto& [first, last] : extract_ranges) {
        if (made == short_documents) break;
        const QString copy = next_name();
        const QString range = QStringLiteral("%1-%2").arg(first).arg(last);
        if (!run_mutool({"merge", "-o", copy, manual_path, range})) {
            std::printf("mutool merge of pages %s failed\n", qPrintable(range));
            return {};
        }
        documents.push_back({QStringLiteral("%1, pages %2").arg(manual_path, range), copy, page_count(copy)});
    }
    return documents;
}

// Wall-clock time of MuPDF extracting the text of every page of every document, one process each.
// The stext form writes every character with its box and font, which costs more than the
// extraction itself; the plain text form is timed beside it to show how much.
double mutool_seconds(const std::vector<Document>& documents, const char* format, bool& failed) {
    QElapsedTimer timer;
    timer.start();
    for (const Document& document : documents)
        if (!run_mutool({"draw", "-F", format, "-o", "/dev/null", document.path})) failed = true;
    return double(timer.nsecsElapsed()) / 1e9;
}

struct IndexRun {
    double seconds = 0;
    bool ready = false;
    IndexProgress progress;
    qint64 largest_gap_ns = 0;
    int long_gaps = 0;
    int firings = 0;
};

// A 1 ms timer on the thread that notes in run how late it comes: the longest stall of its event
// loop, and how many stalls a user would see. Counts from clock's start.
void watch_stalls(QTimer& ticker, const QElapsedTimer& clock, IndexRun& run) {
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&clock, &run, last_fired = qint64(-1)]() mutable {
        const qint64 now = clock.nsecsElapsed();
        if (last_fired >= 0) {
            const qint64 gap = now - last_fired;
            run.largest_gap_ns = std::max(run.largest_gap_ns, gap);
            if (gap > frame_ns) ++run.long_gaps;
        }
        last_fired = now;
        ++run.firings;
    });
}

// From a new indexer to its ready signal, while a 1 ms timer on the same thread notes how late it comes.
IndexRun build_index(const QString& folder, const QString& index_path) {
    IndexRun run;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticker;
    watch_stalls(ticker, clock, run);
    // A build that never ends must not hold the benchmark for ever.
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);

    clock.start();
    ticker.start();
    QElapsedTimer timer;
    timer.start();
    ProjectIndexer indexer(folder, QString(), nullptr, index_path);
    QObject::connect(&indexer, &ProjectIndexer::ready, &loop, [&] {
        run.seconds = double(timer.nsecsElapsed()) / 1e9;
        run.ready = true;
        loop.quit();
    });
    QObject::connect(&indexer, &ProjectIndexer::progressed, &loop, [&] {
        if (!indexer.progress().failure.isEmpty()) loop.quit();
    });
    loop.exec();
    ticker.stop();
    run.progress = indexer.progress();
    if (!run.ready) run.seconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

// The same build as the window makes it once a project starts, with the search panel open on a common
// word that is asked again as the index grows: how late the window's 1 ms timer comes meanwhile.
IndexRun build_in_window(const QString& folder, const QString& open_document) {
    IndexRun run;
    PDFViewer viewer;
    viewer.show();
    if (!viewer.load_pdf(open_document)) return run;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticker;
    watch_stalls(ticker, clock, run);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const ProjectIndexer* indexer = viewer.project_search().indexer();
        if (indexer && indexer->progress().ready && !run.ready) {
            run.ready = true;
            run.seconds = double(clock.nsecsElapsed()) / 1e9;
            run.progress = indexer->progress();
            // The last answers to the panel's query come in after the index is done.
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        }
    });
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    viewer.set_project(folder, viewer.project_info());
    viewer.show_project_search();
    SearchPanel* panel = viewer.project_search().panel();
    panel->query_field->setText(QStringLiteral("the"));
    emit panel->query_field->textEdited(panel->query_field->text());
    loop.exec();
    ticker.stop();
    return run;
}

void print_run(const char* what, int number, const IndexRun& run) {
    std::printf(
        "%s %d: %.3f s to ready%s, %d of %d documents, %d pages read; event loop: largest gap %.2f ms, "
        "%d gaps above 16 ms, %d firings\n",
        what, number, run.seconds, run.ready ? "" : " (NOT ready)", run.progress.documents_done,
        run.progress.documents, run.progress.pages, ms(run.largest_gap_ns), run.long_gaps, run.firings);
    if (!run.progress.failure.isEmpty()) std::printf("  failure: %s\n", qPrintable(run.progress.failure));
}

}  // namespace

int main(int argc, char** argv) {
    // The window's own index goes into the cache folder: a fresh one, not the user's.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (!QFileInfo::exists(manual_path) ||
        QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) {
        std::printf(
            "search_bench needs %s (Debian package octave-doc) and mutool (mupdf-tools); install them "
            "with scripts/bench-docs. Nothing measured.\n",
            manual_path);
        return 0;
    }

    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }
    const QString folder = temporary.filePath(QStringLiteral("project"));
    QDir().mkpath(folder);
    const std::vector<Document> documents = make_project(folder);
    if (documents.empty()) {
        std::printf("the project could not be made\n");
        return 1;
    }
    int total_pages = 0;
    std::printf("Project: %zu documents\n", documents.size());
    for (const Document& document : documents) {
        std::printf("  %-14s %5d pages  from %s\n", qPrintable(QFileInfo(document.path).fileName()),
                    document.pages, qPrintable(document.origin));
        total_pages += document.pages;
    }
    std::printf("  total          %5d pages\n\n", total_pages);

    std::printf("Index build against mutool draw -F stext of the same documents, %d runs alternating\n",
                runs);
    std::vector<double> mutool_times, plain_times, index_times;
    std::vector<IndexRun> index_runs;
    QString index_path;
    bool mutool_failed = false;
    for (int run = 1; run <= runs; ++run) {
        mutool_times.push_back(mutool_seconds(documents, "stext", mutool_failed));
        plain_times.push_back(mutool_seconds(documents, "txt", mutool_failed));
        std::printf("mutool %d: %.3f s (-F txt: %.3f s)%s\n", run, mutool_times.back(), plain_times.back(),
                    mutool_failed ? " (a mutool run failed)" : "");
        index_path = temporary.filePath(QStringLiteral("index-%1/search.sqlite").arg(run));
        index_runs.push_back(build_index(folder, index_path));
        index_times.push_back(index_runs.back().seconds);
        print_run("index", run, index_runs.back());
    }
    const bool all_ready = std::all_of(index_runs.begin(), index_runs.end(), [&](const IndexRun& r) {
        return r.ready && r.progress.pages == total_pages &&
               r.progress.documents_done == int(documents.size());
    });
    const double mutool_median = median(mutool_times), index_median = median(index_times);
    const double ratio = index_median / mutool_median;
    std::printf("median: mutool %.3f s, index %.3f s (%.0f pages/s)\n", mutool_median, index_median,
                total_pages / index_median);
    std::printf("index/mutool: %.2f (target within %.1f): %s%s\n", ratio, ratio_target,
                verdict(ratio <= ratio_target && all_ready && !mutool_failed),
                all_ready ? "" : " (a build did not index every page)");
    std::printf("index/mutool -F txt, for comparison only: %.2f (median -F txt %.3f s)\n",
                index_median / median(plain_times), median(plain_times));
    qint64 largest_gap = 0;
    int long_gaps = 0;
    for (const IndexRun& run : index_runs) {
        largest_gap = std::max(largest_gap, run.largest_gap_ns);
        long_gaps += run.long_gaps;
    }
    std::printf(
        "event loop during the builds: largest gap %.2f ms, %d gaps above 16 ms (target none): %s\n\n",
        ms(largest_gap), long_gaps, verdict(long_gaps == 0));

    std::printf("Index size (run %d)\n", runs);
    try {
        const SearchIndex reader(index_path, SearchIndex::Check::Version);
        const qint64 text = reader.text_bytes(), file = reader.file_bytes();
        const double size_ratio = text > 0 ? double(file) / double(text) : 0;
        std::printf("text %lld bytes, file %lld bytes, file/text %.2f (target under %.1f): %s\n\n",
                    (long long)text, (long long)file, size_ratio, size_target,
                    verdict(text > 0 && size_ratio < size_target));

        std::printf("Queries, %d runs each (median and largest time)\n", query_runs);
        std::printf("%-18s %10s %10s %6s %10s %10s %6s\n", "query", "first40 ms", "max ms", "hits", "all ms",
                    "max ms", "hits");
        const QStringList queries = {"kronecker", "the", "\"the value of\"", "matri*", "sparse matrix",
                                     "int32",     "3.2", "zyxwvutsrq"};
        bool first_met = true, all_met = true;
        for (const QString& typed : queries) {
            const SearchQuery query = parse_search_query(typed);
            std::vector<double> first_ms, all_ms;
            std::size_t first_count = 0, all_count = 0;
            for (int i = 0; i < query_runs; ++i) {
                QElapsedTimer timer;
                timer.start();
                first_count = reader.search(query, first_hits).size();
                first_ms.push_back(ms(timer.nsecsElapsed()));
                timer.restart();
                all_count = reader.search(query).size();
                all_ms.push_back(ms(timer.nsecsElapsed()));
            }
            const double first = median(first_ms), all = median(all_ms);
            first_met = first_met && first <= first_target_ms;
            all_met = all_met && all <= all_target_ms;
            std::printf("%-18s %10.2f %10.2f %6zu %10.2f %10.2f %6zu\n", qPrintable(typed), first,
                        *std::max_element(first_ms.begin(), first_ms.end()), first_count, all,
                        *std::max_element(all_ms.begin(), all_ms.end()), all_count);
        }
        std::printf(
            "first %d results within %.0f ms (median): %s; all results within %.0f ms (median): %s\n\n",
            first_hits, first_target_ms, verdict(first_met), all_target_ms, verdict(all_met));

        // Find in the open document asks which of the manual's pages can hold its text before it
        // reads any page; that question is asked on the window's thread.
        {
            QElapsedTimer timer;
            timer.start();
            reader.pages_with_text(QStringLiteral("manual.pdf"), QStringLiteral("kronecker"));
            std::printf("Find in the manual, first question (its pages folded once): %.2f ms\n",
                        ms(timer.nsecsElapsed()));
        }
        std::printf("Pages of the manual that find in the document reads, %d runs each (median)\n",
                    query_runs);
        for (const QString& needle : {QStringLiteral("kronecker"), QStringLiteral("matrix"),
                                      QStringLiteral("the value of"), QStringLiteral("zyxwvutsrq")}) {
            std::vector<double> times;
            std::size_t pages = 0;
            for (int i = 0; i < query_runs; ++i) {
                QElapsedTimer timer;
                timer.start();
                pages = reader.pages_with_text(QStringLiteral("manual.pdf"), needle)
                            .value_or(std::vector<int>{})
                            .size();
                times.push_back(ms(timer.nsecsElapsed()));
            }
            std::printf("%-18s %8.2f ms %6zu pages\n", qPrintable(needle), median(times), pages);
        }
        std::printf("\n");
    } catch (const std::exception& error) {
        std::printf("the index could not be read: %s\n\n", error.what());
    }

    std::printf("Reopening the index of run %d on the unchanged project\n", runs);
    const IndexRun reopen = build_index(folder, index_path);
    print_run("reopen", 1, reopen);
    std::printf("pages read again: %d (target 0): %s\n\n", reopen.progress.pages,
                verdict(reopen.ready && reopen.progress.pages == 0));

    std::printf("The window: a project started, the search panel open on \"the\" while the index is built\n");
    const IndexRun window = build_in_window(folder, documents.back().path);
    print_run("window", 1, window);
    std::printf("window's event loop: largest gap %.2f ms, %d gaps above 16 ms (target none): %s\n",
                ms(window.largest_gap_ns), window.long_gaps, verdict(window.ready && window.long_gaps == 0));
    return 0;
}
