// The compliance statement and the deviation list of a project holding the 1,158-page manual with
// 1,000 review points of every kind, against the time it takes only to read the manual's text: both
// outputs are to be done within twice that.
//
// Usage: compliance_bench [DOCUMENT.pdf]   (the manual that scripts/bench-docs installs unless given)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf/report_writer.h"
#include "reports/compliance_outputs.h"
#include "reports/table_workbook.h"
#include "review/naming.h"

using namespace tallimar;

namespace {

const char* const manual_path = "/usr/share/doc/octave/octave.pdf";
constexpr int point_count = 1000;
// Indexed by i % 5 below. The two empty entries stand for points that get no "compliance" key, so
// of 1,000 points 400 carry none and each named kind falls on 200.
const char* const kinds[] = {"", "Clarification", "Deviation", "Alternative", ""};

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(manual_path);
    QTemporaryDir project;
    const QString document = QDir(project.path()).filePath("manual.pdf");
    if (!QFile::copy(source, document)) {
        std::fprintf(stderr, "compliance_bench: cannot copy %s (run scripts/bench-docs)\n",
                     qPrintable(source));
        return 1;
    }
    // QFile::open creates a missing file but not a missing folder, so this has to come before the
    // points are written.
    QDir().mkpath(QDir(project.path()).filePath(review_folder_name));

    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    size_t lines = 0;
    // The yardstick for both outputs: opening the document counts towards it, and so does asking
    // for each page's size, though the result is dropped.
    try {
        const auto pdf = pdf::Document::open(document);
        pages = pdf->page_count();
        for (int page = 0; page < pages; ++page) {
            pdf->page_size(page);
            lines += pdf->text_lines(page).size();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compliance_bench: %s\n", error.what());
        return 1;
    }
    const double reading = seconds(timer);

    Json points = Json::object();
    for (int i = 0; i < point_count; ++i) {
        // Spreads the points evenly over the document, as 0-based pages: with 1,158 pages, point
        // 500 lands on page 579 and point 999 on 1156. With fewer pages than points, neighbours
        // share a page. The product is taken in 64 bits so that it cannot overflow an int.
        const int page = int(qint64(i) * pages / point_count);
        // The height cycles through eight steps from 0.15 to 0.85, so neighbouring points on one
        // page do not coincide.
        Json record{{"internal", "Remark " + std::to_string(i)},
                    {"response", "Our answer to point " + std::to_string(i) + "."},
                    {"norm_x", 0.3},
                    {"norm_y", 0.15 + 0.1 * (i % 8)}};
        if (*kinds[i % 5]) record["compliance"] = kinds[i % 5];
        // The outer key is the 0-based page, while the id starts with the 1-based one: point 500
        // is stored under "579" as "580.500". As i is part of the id, no record overwrites
        // another.
        points[std::to_string(page)][std::to_string(page + 1) + "." + std::to_string(i)] = record;
    }
    QFile file(QDir(project.path()).filePath(QString(review_folder_name) + "/manual_NoRef.json"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii))) < 0)
        return 1;
    // Closing flushes what QFile still buffers; the builds below read the project from disk.
    file.close();

    try {
        double total = 0;
        // The statement is built afresh for each output, so each one bears the full cost of
        // reading and laying out.
        for (const bool statement_output : {true, false}) {
            timer.start();
            const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef");
            const double building = seconds(timer);
            timer.start();
            const QByteArray pdf_bytes = pdf::write_report_pdf(
                to_report_pdf(statement_output ? compliance_statement_layout("Manual", statement)
                                               : deviation_list_layout("Manual", statement),
                              "Manual"));
            const QByteArray workbook = table_workbook(
                {"Sheet", statement_output ? compliance_statement_header() : deviation_list_header(),
                 statement_output ? compliance_statement_rows(statement) : deviation_list_rows(statement), -1,
                 -1},
                ProjectInfo());
            const double writing = seconds(timer);
            // Keeps the slower output, not the sum: the target applies to each output by itself.
            total = std::max(total, building + writing);
            std::printf(
                "%-20s %zu rows: reading and laying out %.2f s, writing PDF (%lld bytes) and workbook "
                "(%lld bytes) %.2f s: %.2f x the text\n",
                statement_output ? "compliance statement" : "deviation list",
                statement_output ? statement.clauses.size() : deviation_entries(statement).size(), building,
                qlonglong(pdf_bytes.size()), qlonglong(workbook.size()), writing,
                (building + writing) / reading);
        }
        std::printf("manual: %d pages, %zu lines, %d points; reading its text: %.2f s\n", pages, lines,
                    point_count, reading);
        // A missed target is only printed; the exit status stays 0.
        std::printf("slower output: %.2f x the text (target: at most 2.00 x): %s\n", total / reading,
                    total <= 2 * reading ? "met" : "NOT met");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compliance_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
