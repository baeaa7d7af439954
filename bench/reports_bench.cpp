// Both reports for a project of 20 documents with 100 review points each, beside the time it takes
// only to read the comment files. Pass a folder to keep the project and its reports for a look.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "files/atomic_file.h"
#include "files/json_text.h"
#include "pdf/report_writer.h"
#include "project/project_info.h"
#include "reports/customer_report.h"
#include "reports/review_report.h"
#include "review/comment_store.h"

using namespace tallimar;

namespace {

constexpr int document_count = 20;
constexpr int points_per_document = 100;
// 100 / 5 = 20 pages. The same 5 is written out in comment_file, so the two must change together
// or the points no longer fill exactly these pages.
constexpr int document_pages = points_per_document / 5;  // five points a page
// An odd number, so that the sorted times have a single middle one for median_ms to return.
constexpr int runs = 7;

// comment_file picks from these by index modulo 3 and from the responses modulo 4, so adding or
// removing a line means changing those numbers as well.
const char* remark_lines[] = {
    "Design pressure PN16 stated in 4.2 differs from the datasheet (PN10); check with the supplier.",
    "Coating system C4 according to ISO 12944 is not in our standard range.",
    "  Flange drilling EN 1092-1 is fine; gasket material to be confirmed.",
};
const char* response_lines[] = {
    "We confirm compliance with the requirement as stated in the request.",
    "Deviation: the offered pump is rated for PN16 and tested at 24 bar; certificates 3.1 are included.",
    "Motor efficiency class IE3 instead of IE4, since IE4 motors are not available in this frame size.",
    "Painting according to our standard system C3-M (ISO 12944), colour RAL 5015.",
};

// Builds one document's comments as page key, then point id, then fields. Page keys count from 0,
// while ids and the response heading count from 1: i = 7 is stored under page "1" with id "2.3".
// The text depends only on the indexes, so runs work on the same input.
Json comment_file(int document) {
    Json root = Json::object();
    for (int i = 0; i < points_per_document; ++i) {
        const int page = i / 5;
        const std::string id = std::to_string(page + 1) + "." + std::to_string(i % 5 + 1);
        std::string internal = remark_lines[i % 3];
        if (i % 2) internal += std::string("\n") + remark_lines[(i + 1) % 3];
        std::string response = "Spec " + std::to_string(document) + " - Page " + std::to_string(page + 1) +
                               " - Point " + id + " :\n\n" + response_lines[i % 4];
        if (i % 3) response += std::string("\n") + response_lines[(i + 2) % 4];
        // norm_x rises from 0.1 to 0.1 + 0.008 * 99 = 0.892, so it stays below 1 and differs for
        // each point.
        root[std::to_string(page)][id] = {
            {"internal", internal}, {"response", response}, {"norm_x", 0.1 + 0.008 * i}, {"norm_y", 0.5}};
    }
    return root;
}

// Calls work seven times and returns the middle time in milliseconds, index 3 after sorting, so
// one slow first run does not shift the result. Work is really repeated: its side effects happen
// each time, and variables it sets keep the values of the last run.
template <typename F>
double median_ms(F&& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary folder is deleted when main returns; a folder given as argument stays, with
    // its reports.
    const QString project = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir(project).mkpath("Review and Response");
    const QDir review(QDir(project).filePath("Review and Response"));
    std::vector<Json> files;
    for (int d = 0; d < document_count; ++d) {
        const QString name = QStringLiteral("Spec %1").arg(d, 2, 10, QLatin1Char('0'));
        // Opening for writing is enough to create an empty PDF, or to empty one that already has
        // this name. No step here reads the contents; the documents only need to exist beside
        // their comment files.
        QFile(QDir(project).filePath(name + ".pdf")).open(QIODevice::WriteOnly);
        files.push_back(comment_file(d));
        write_file_atomically(
            review.filePath(name + "_NoRef.json"),
            QByteArray::fromStdString(write_json_text(files.back(), JsonEscaping::KeepNonAscii)));
    }
    ProjectInfo info = ProjectInfo::empty_record();
    info.set_field("Projectname", "Harbour pumping station");
    info.set_field("Specs", "Delivery ex works\nWarranty 24 months\nDocumentation in English");
    const QString name = customer_project_name(info);

    // Only reading: listing both folders and parsing every comment file.
    const double read_ms = median_ms([&] {
        // Measured before any report is written, since every entry listed is read and parsed. In a
        // fresh folder that means just the 20 comment files.
        for (const QString& entry : unsorted_listing(review.path())) {
            QFile file(review.filePath(entry));
            file.open(QIODevice::ReadOnly);
            // Keeps the data alive while the string_view below points into it.
            const QByteArray bytes = file.readAll();
            (void)read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
        }
    });
    // Gathering on its own. The customer report timings below each include it again, so this
    // figure is a share of them and not an addition.
    const double gather_ms = median_ms([&] { (void)gather_customer_responses(project, QString()); });
    std::size_t customer_pdf_bytes = 0;
    int customer_pages = 0;
    // Covers the whole path from the comment files on disk to the written PDF: gather, lay out,
    // convert, write. Size and page count leave the lambda by reference for the printout.
    const double customer_pdf_ms = median_ms([&] {
        const ReportLayout layout =
            customer_report_layout(name, gather_customer_responses(project, QString()).documents);
        const QByteArray pdf = pdf::write_report_pdf(to_report_pdf(layout, customer_report_title(name)));
        write_file_atomically(review.filePath(customer_report_file_name(name, ".pdf")), pdf);
        customer_pdf_bytes = pdf.size();
        customer_pages = layout.page_count;
    });
    const double customer_txt_ms = median_ms([&] {
        write_file_atomically(
            review.filePath(customer_report_file_name(name, ".txt")),
            text_file_bytes(
                customer_report_text(name, gather_customer_responses(project, QString()).documents),
                platform_line_end()));
    });

    // The review report covers one document, Spec 00, whose comments are the first in the list.
    // The store is built once from memory, outside the timing, so the review figures contain no
    // reading or parsing of comment files, unlike the customer ones.
    const CommentStore store(files.front());
    std::size_t review_pdf_bytes = 0;
    int review_pages = 0;
    const double review_pdf_ms = median_ms([&] {
        const ReportLayout layout = review_report_layout("Spec 00.pdf", info, store, document_pages);
        const QByteArray pdf =
            pdf::write_report_pdf(to_report_pdf(layout, review_report_title("Spec 00.pdf")));
        write_file_atomically(review.filePath("Spec 00_NoRef.pdf"), pdf);
        review_pdf_bytes = pdf.size();
        review_pages = layout.page_count;
    });
    const double review_txt_ms = median_ms([&] {
        write_file_atomically(review.filePath("Spec 00_NoRef.txt"),
                              text_file_bytes(review_report_text("Spec 00.pdf", info, store, document_pages),
                                              platform_line_end()));
    });

    std::printf("project: %d documents x %d points (median of %d runs)\n", document_count,
                points_per_document, runs);
    std::printf("read comment files only:        %8.1f ms\n", read_ms);
    std::printf("gather responses (once):        %8.1f ms\n", gather_ms);
    std::printf("customer report PDF:            %8.1f ms  (%d pages, %zu bytes)\n", customer_pdf_ms,
                customer_pages, customer_pdf_bytes);
    std::printf("customer report text:           %8.1f ms\n", customer_txt_ms);
    // The sum of two medians, each with its own gathering, so that step counts twice. The target
    // is only printed beside it; a slower result does not change the exit code.
    std::printf("customer report, PDF + text:    %8.1f ms  (target < 500 ms)\n",
                customer_pdf_ms + customer_txt_ms);
    std::printf("review report PDF (100 points): %8.1f ms  (%d pages, %zu bytes)\n", review_pdf_ms,
                review_pages, review_pdf_bytes);
    std::printf("review report text:             %8.1f ms\n", review_txt_ms);
    return 0;
}
