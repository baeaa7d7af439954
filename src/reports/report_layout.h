#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "files/json.h"
#include "pdf/report_writer.h"

namespace tallimar {

// A string placed by a report layout. Positions are whole millimetres from the page's bottom-left
// corner: every step of the layouts is a multiple of a millimetre, so the running position is exact
// and "below the threshold" means what it says.
struct PlacedString {
    int page = 0;  // zero-based
    pdf::StandardFont font = pdf::StandardFont::Helvetica;
    double size = 10.0;
    int x_mm = 0;
    int y_mm = 0;
    QString text;

    bool operator==(const PlacedString&) const = default;
};

// The running baseline of a report layout: A4 pages, new pages starting 2 cm below the top edge.
class RunningLayout {
public:
    static constexpr int top_y_mm = 277;

    void place(pdf::StandardFont font, double size, int x_mm, const QString& text) {
        strings_.push_back({page_, font, size, x_mm, y_mm_, text});
    }
    void move_down(int mm) { y_mm_ -= mm; }
    // A page break when y is strictly below threshold_mm.
    void break_below(int threshold_mm) {
        if (y_mm_ < threshold_mm) {
            ++page_;
            y_mm_ = top_y_mm;
        }
    }
    int y_mm() const { return y_mm_; }
    int page_count() const { return page_ + 1; }
    const std::vector<PlacedString>& strings() const { return strings_; }

private:
    int page_ = 0;
    int y_mm_ = top_y_mm;
    std::vector<PlacedString> strings_;
};

struct ReportLayout {
    int page_count = 1;
    std::vector<PlacedString> strings;
};

// What the PDF writer draws for a layout.
pdf::ReportPdf to_report_pdf(const ReportLayout& layout, const QString& title);

// Leading and trailing Unicode white space removed.
QString trim_text(const QString& text);
// Split at line feeds only: carriage returns stay, "" gives one empty line.
QStringList split_lines(const QString& text);
// A customer response line: every carriage return removed, then trimmed.
QString clean_response_line(const QString& line);

// The text of a record value as printed in a report: text as it is, anything else in JSON form.
QString value_text(const Json& value);

// Text with each line feed turned into the platform's line end, as UTF-8.
QByteArray text_file_bytes(const QString& text, std::string_view line_end);

}  // namespace tallimar
