#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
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

// The width in points of text drawn in font at size.
using TextMeasure = std::function<double(pdf::StandardFont font, double size, const QString& text)>;
// The measure of the report writer itself: the fonts it draws each run of a string in.
TextMeasure report_text_measure();

// Report lines start 2 cm from the left edge of the A4 page (some indented further) and end 2 cm from
// the right edge.
inline constexpr int text_left_mm = 20;
inline constexpr int text_right_mm = 190;

// text as lines no wider than width, as width_of measures them: text itself when it fits; otherwise
// broken at the last line-break opportunity (after a blank, between ideographs ...) that fits, blanks
// at the end of a line dropped, and a word wider than a whole line broken between its characters.
QStringList wrap_text(const QString& text, double width,
                      const std::function<double(const QString&)>& width_of);

// How the further lines of a wrapped string follow the first: each moves y down by line_mm and then
// breaks the page when y is below break_below_mm.
struct WrapRule {
    int line_mm = 4;
    int break_below_mm = 20;
};

// The running baseline of a report layout: A4 pages, new pages starting 2 cm below the top edge.
class RunningLayout {
public:
    static constexpr int top_y_mm = 277;

    explicit RunningLayout(TextMeasure measure) : measure_(std::move(measure)) {}

    // Places text at the running y, wrapped between x_mm and text_right_mm as measured; y is left at
    // the baseline of its last line.
    void place(pdf::StandardFont font, double size, int x_mm, const QString& text, WrapRule wrap);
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
    TextMeasure measure_;
    int page_ = 0;
    int y_mm_ = top_y_mm;
    std::vector<PlacedString> strings_;
};

struct ReportLayout {
    int page_count = 1;
    std::vector<PlacedString> strings;
};

// The footer of every page, below the lowest line a layout places (a heading without a page-break
// test stands at 1.4 cm): the generation date at the left margin and "Page x of y" ending at the
// right one.
inline constexpr int footer_y_mm = 8;
inline constexpr double footer_size = 8;

// What the PDF writer draws for a layout, a footer added to each page.
pdf::ReportPdf to_report_pdf(const ReportLayout& layout, const QString& title,
                             const QDate& generated = QDate::currentDate(),
                             const TextMeasure& measure = report_text_measure());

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
