// Lays out every page of a real document as the clause finder reads it and prints how long reading
// the text takes against laying it out, how many clauses it finds, and with --list each clause's
// page, number and title (to read through against the document).
//
// Usage: clauses_bench [DOCUMENT.pdf [--list]]   (the 1,158-page manual that scripts/bench-docs
// installs unless given)
#include <QElapsedTimer>
#include <QString>
#include <cstdio>

#include "pdf/document.h"
#include "reports/clauses.h"

using namespace tallimar;

namespace {
const char* const manual_path = "/usr/share/doc/octave/octave.pdf";
}

int main(int argc, char** argv) {
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(manual_path);
    const bool list = argc > 2 && QString(argv[2]) == "--list";
    std::unique_ptr<pdf::Document> document;
    try {
        document = pdf::Document::open(path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clauses_bench: %s: %s\n", qPrintable(path), error.what());
        return 1;
    }
    qint64 reading = 0, laying_out = 0;
    size_t clauses = 0, lines_read = 0;
    QString number;
    QElapsedTimer timer;
    for (int page = 0; page < document->page_count(); ++page) {
        timer.start();
        std::vector<PageLine> lines;
        QSizeF size;
        try {
            size = document->page_size(page);
            for (const auto& line : document->text_lines(page))
                lines.push_back({line.text, line.bounds, line.direction});
        } catch (const std::exception& error) {
            std::printf("page %d: %s\n", page + 1, error.what());
        }
        reading += timer.nsecsElapsed();
        timer.start();
        const PageLayout layout(lines, size, number);
        laying_out += timer.nsecsElapsed();
        lines_read += lines.size();
        clauses += layout.clauses().size();
        if (!layout.clauses().empty()) number = layout.clauses().back().number;
        if (list)
            for (const Clause& clause : layout.clauses())
                std::printf("%5d  %-10s %s\n", page + 1, qPrintable(clause.number), qPrintable(clause.title));
    }
    std::printf("pages: %d, lines: %zu, clauses: %zu\n", document->page_count(), lines_read, clauses);
    std::printf(
        "reading the text: %.2f s; laying it out and finding the clauses: %.2f s (%.0f%% of reading)\n",
        double(reading) / 1e9, double(laying_out) / 1e9, 100.0 * double(laying_out) / double(reading));
    return 0;
}
