/*
 * Builds the review report of one document in two forms, a positioned layout for the PDF and plain
 * text. Both draw their points from review_pages, which trims the remarks, and their project
 * fields from for_each_field, which holds back "Specs" for a section of its own. The layout
 * follows one running baseline, so the order of placing, moving and breaking decides where
 * everything lands. The specifications close the layout but come before the points in the text.
 */
#include "reports/review_report.h"

#include <QFileInfo>

#include "review/document_points.h"

namespace tallimar {

namespace {

using pdf::StandardFont;

constexpr int left_mm = text_left_mm;
constexpr int indent_mm = 25;

// The lines a long string wraps into keep the page-break test of their kind. Headings and fields
// need room for their larger type; the title and the fields have no test of their own, but their
// further lines get the one of text lines so that none runs off the bottom.
constexpr WrapRule title_lines{7, 20};
constexpr WrapRule field_lines{6, 20};
constexpr WrapRule point_heading_lines{6, 30};
constexpr WrapRule closing_heading_lines{6, 40};
constexpr WrapRule text_lines{4, 20};

// A remark of blanks alone is empty after trimming, and both forms then leave out its block.
struct ReviewPoint {
    QString id;
    QString internal;  // trimmed
    QString response;  // trimmed
};

struct ReviewPage {
    // Printed by the text form only; the layout names points without their page.
    int number = 0;  // counted from 1
    std::vector<ReviewPoint> points;
};

// The document's pages in ascending order, points in store order.
std::vector<ReviewPage> review_pages(const CommentStore& store, int page_count) {
    std::vector<ReviewPage> pages;
    for (const PagePoints& page : document_points(store, page_count)) {
        ReviewPage out{page.page_index + 1, {}};
        for (const DocumentPoint& point : page.points)
            out.points.push_back({point.id, trim_text(point.internal), trim_text(point.response)});
        pages.push_back(std::move(out));
    }
    return pages;
}

QString specs_text(const ProjectInfo& info) {
    const auto it = info.json().find("Specs");
    // A missing field gives an empty string, which split_lines turns into one empty line, so the
    // section stays in the report with its heading.
    return it == info.json().end() ? QString() : value_text(*it);
}

template <typename F>
void for_each_field(const ProjectInfo& info, F&& f) {
    for (const auto& [key, value] : info.json().items())
        if (key != "Specs") f(QString::fromStdString(key) + QStringLiteral(": ") + value_text(value));
}

}  // namespace

QString review_report_title(const QString& document_file_name) {
    return QStringLiteral("Review: ") + document_file_name;
}

ReportLayout review_report_layout(const QString& document_file_name, const ProjectInfo& info,
                                  const CommentStore& store, int page_count, const TextMeasure& measure) {
    const std::vector<ReviewPage> pages = review_pages(store, page_count);
    RunningLayout layout(measure);
    layout.place(StandardFont::HelveticaBold, 16, left_mm, review_report_title(document_file_name),
                 title_lines);
    // Each step down starts from the last line placed. With a one-line title at 277 and two
    // one-line fields, the fields stand at 267 and 261, "Comments:" at 245, and the first point
    // starts at 235.
    layout.move_down(10);
    for_each_field(info, [&](const QString& line) {
        layout.place(StandardFont::Helvetica, 12, left_mm, line, field_lines);
        layout.move_down(6);
    });
    layout.move_down(10);
    layout.place(StandardFont::HelveticaBold, 14, left_mm, QStringLiteral("Comments:"), field_lines);
    layout.move_down(10);

    // The heading has no page test of its own. If the internal remarks end at 20, the steps of 4
    // and 2 put the response heading at 14, still above the footer at 8, and its text starts on
    // the next page.
    const auto block = [&](StandardFont heading_font, const QString& heading, const QString& text) {
        layout.place(heading_font, 10, indent_mm, heading, text_lines);
        layout.move_down(4);
        for (const QString& line : split_lines(text)) {
            // place tests only the further lines of a wrapped string, so the first line of each is
            // tested here.
            layout.break_below(20);
            layout.place(StandardFont::Helvetica, 10, indent_mm, line, text_lines);
            layout.move_down(4);
        }
    };
    for (const ReviewPage& page : pages) {
        for (const ReviewPoint& point : page.points) {
            // The 30 mm leave room for a start of the text: a one-line point heading at 30 puts
            // the block heading at 25 and the first text line at 21, just above the limit of 20.
            layout.break_below(30);
            layout.place(StandardFont::HelveticaBold, 12, left_mm, QStringLiteral("Point ") + point.id + ':',
                         point_heading_lines);
            layout.move_down(5);
            if (!point.internal.isEmpty()) {
                block(StandardFont::HelveticaOblique, QStringLiteral("Internal Remarks:"), point.internal);
                layout.move_down(2);
            }
            if (!point.response.isEmpty())
                block(StandardFont::HelveticaBold, QStringLiteral("Response to Specification:"),
                      point.response);
            layout.move_down(5);
        }
    }

    // A one-line heading at 40 is followed by up to four lines, at 34, 30, 26 and 22, before the
    // page breaks.
    layout.break_below(40);
    layout.place(StandardFont::HelveticaBold, 12, left_mm, QStringLiteral("Project Specifications:"),
                 closing_heading_lines);
    layout.move_down(6);
    for (const QString& line : split_lines(specs_text(info))) {
        layout.break_below(20);
        layout.place(StandardFont::Helvetica, 10, left_mm, line, text_lines);
        layout.move_down(4);
    }
    return {layout.page_count(), layout.strings()};
}

QString review_report_text(const QString& document_file_name, const ProjectInfo& info,
                           const CommentStore& store, int page_count) {
    const std::vector<ReviewPage> pages = review_pages(store, page_count);
    QString out;
    out += QStringLiteral("TECHNICAL SPECIFICATION REVIEW REPORT\n");
    out += QString(38, '=') + '\n';
    out += QStringLiteral("Review File: ") + document_file_name + '\n';
    out += '\n';
    out += QStringLiteral("Project Information:\n");
    out += QString(20, '-') + '\n';
    for_each_field(info, [&](const QString& line) { out += line + '\n'; });
    out += '\n';
    out += QStringLiteral("General Project Specifications:\n");
    out += QString(31, '-') + '\n';
    out += specs_text(info) + QStringLiteral("\n\n");
    out += QStringLiteral("Comments & Remarks per Page:\n");
    out += QString(28, '-') + '\n';
    for (const ReviewPage& page : pages) {
        // Without this test, a page that has no points would still get its banner.
        if (page.points.empty()) continue;
        out += QStringLiteral("\n>>> PAGE %1 <<<\n").arg(page.number);
        for (const ReviewPoint& point : page.points) {
            // A point with neither remark still gets its number and the closing rule.
            out += QStringLiteral("\nPoint ") + point.id + QStringLiteral(":\n");
            if (!point.internal.isEmpty()) {
                out += QStringLiteral("  [Internal Remarks]\n");
                // Indenting line by line keeps every line of a longer remark under its label.
                for (const QString& line : split_lines(point.internal))
                    out += QStringLiteral("    ") + line + '\n';
            }
            if (!point.response.isEmpty()) {
                out += QStringLiteral("  [Response to Specification]\n");
                for (const QString& line : split_lines(point.response))
                    out += QStringLiteral("    ") + line + '\n';
            }
            out += QString(40, '-') + '\n';
        }
    }
    return out;
}

QString text_report_path(const QString& pdf_path) {
    const QFileInfo info(pdf_path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    // Only the last ending is replaced: "a.b.pdf" gives "a.b.txt" and "report" gives "report.txt".
    // A leading dot does not count as an ending, so ".pdf" becomes ".pdf.txt". A name already
    // ending in ".txt" comes back unchanged, which export_document_report refuses because both
    // files would share one path.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // Cutting the folder from the given string keeps it as the caller wrote it, relative or
    // absolute, with its separator: "out/a.pdf" leaves "out/".
    const QString folder = pdf_path.left(pdf_path.size() - name.size());
    return folder + stem + QStringLiteral(".txt");
}

}  // namespace tallimar
