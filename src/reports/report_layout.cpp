/*
 * Wraps report text into lines that fit, records each line with its page and millimetre position,
 * and converts the finished list into strings in points for the PDF writer. RunningLayout::place
 * goes through wrap_text and moves the shared page and baseline only between the lines of one
 * string, so callers step down after it themselves. to_report_pdf must come last, because its
 * footers state the final page count.
 */
#include "reports/report_layout.h"

#include <QTextBoundaryFinder>

namespace tallimar {

namespace {

constexpr double points_per_mm = pdf::points_per_cm / 10.0;

QString without_trailing_blanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

}  // namespace

TextMeasure report_text_measure() {
    return [](pdf::StandardFont font, double size, const QString& text) {
        return pdf::text_width(font, size, text);
    };
}

QStringList wrap_text(const QString& text, double width,
                      const std::function<double(const QString&)>& width_of) {
    // Text that fits comes back untouched, trailing blanks included; only wrapped lines lose
    // theirs.
    if (width_of(text) <= width) return {text};
    std::vector<qsizetype> breaks;  // where a new line may start, in order; the last is the end
    QTextBoundaryFinder opportunities(QTextBoundaryFinder::Line, text);
    // toNextBoundary gives -1 after the last boundary, which ends the loop.
    for (qsizetype at = opportunities.toNextBoundary(); at > 0; at = opportunities.toNextBoundary())
        breaks.push_back(at);

    QStringList lines;
    size_t next_break = 0;
    for (qsizetype start = 0; start < text.size();) {
        while (next_break < breaks.size() && breaks[next_break] <= start) ++next_break;
        // The longest piece that ends at a break opportunity and fits. A piece of blanks alone does not
        // count: leading indentation stays with the word after it.
        qsizetype end = -1;
        // Pieces grow until one is too wide. With room for 7 equal characters, "aaa bbb ccc" has
        // breaks at 4, 8 and 11: "aaa" and "aaa bbb" fit, the whole text does not, so end is 8.
        // Blanks at the end are not measured, so the blank after "bbb" does not push that word to
        // the next line.
        for (size_t i = next_break; i < breaks.size(); ++i) {
            const QString piece = without_trailing_blanks(text.mid(start, breaks[i] - start));
            if (piece.isEmpty()) continue;
            if (width_of(piece) > width) break;
            end = breaks[i];
        }
        if (end > start) {
            lines << without_trailing_blanks(text.mid(start, end - start));
            // Continuing at the break, not at the trimmed end, keeps the dropped blanks from
            // opening the next line.
            start = end;
            continue;
        }
        // A word wider than a line: as many whole characters as fit, and at least one.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.setPosition(start);
        // The first character is taken without measuring it, so start advances and the loop ends
        // even when width is narrower than one character.
        qsizetype cut = characters.toNextBoundary();
        for (qsizetype next = characters.toNextBoundary();
             next > 0 && width_of(text.mid(start, next - start)) <= width; next = characters.toNextBoundary())
            cut = next;
        lines << text.mid(start, cut - start);
        start = cut;
    }
    return lines;
}

void RunningLayout::place(pdf::StandardFont font, double size, int x_mm, const QString& text, WrapRule wrap) {
    // The room depends on the indentation: 170 mm for text starting at 20, 165 mm from 25.
    const QStringList lines = wrap_text(text, (text_right_mm - x_mm) * points_per_mm,
                                        [&](const QString& line) { return measure_(font, size, line); });
    // The first line goes to the current baseline without a page test, so callers that need one
    // break beforehand. Further lines move first and are tested afterwards: with the rule {4, 20}
    // and y at 22, the next line would stand at 18 and goes to 277 on a new page instead.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            move_down(wrap.line_mm);
            break_below(wrap.break_below_mm);
        }
        strings_.push_back({page_, font, size, x_mm, y_mm_, lines[i]});
    }
}

pdf::ReportPdf to_report_pdf(const ReportLayout& layout, const QString& title, const QDate& generated,
                             const TextMeasure& measure) {
    pdf::ReportPdf report;
    report.title = title;
    report.page_count = layout.page_count;
    report.strings.reserve(layout.strings.size() + 2 * size_t(layout.page_count));
    for (const PlacedString& s : layout.strings)
        report.strings.push_back(
            {s.page, s.font, s.size, s.x_mm * points_per_mm, s.y_mm * points_per_mm, s.text});

    // Only now is the number of pages known.
    const QString date = QStringLiteral("Generated ") + generated.toString(Qt::ISODate);
    const double footer_y = footer_y_mm * points_per_mm;
    for (int page = 0; page < layout.page_count; ++page) {
        const QString number = QStringLiteral("Page %1 of %2").arg(page + 1).arg(layout.page_count);
        // Strings are positioned by their left end, so ending the number at the right margin means
        // subtracting its measured width.
        const double number_width = measure(pdf::StandardFont::Helvetica, footer_size, number);
        report.strings.push_back(
            {page, pdf::StandardFont::Helvetica, footer_size, text_left_mm * points_per_mm, footer_y, date});
        report.strings.push_back({page, pdf::StandardFont::Helvetica, footer_size,
                                  text_right_mm * points_per_mm - number_width, footer_y, number});
    }
    return report;
}

QString trim_text(const QString& text) { return text.trimmed(); }

QStringList split_lines(const QString& text) { return text.split(QLatin1Char('\n')); }

QString clean_response_line(const QString& line) {
    QString cleaned = line;
    cleaned.remove(QLatin1Char('\r'));
    return cleaned.trimmed();
}

QString value_text(const Json& value) {
    // dump() would put quotes and escapes around a string, so strings are taken directly; a number
    // such as 5 prints as 5.
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QByteArray text_file_bytes(const QString& text, std::string_view line_end) {
    QByteArray utf8 = text.toUtf8();
    // Replacing after the conversion works because the line feed byte never occurs inside a
    // multi-byte UTF-8 character.
    if (line_end != "\n") utf8.replace('\n', QByteArray(line_end.data(), qsizetype(line_end.size())));
    return utf8;
}

}  // namespace tallimar
