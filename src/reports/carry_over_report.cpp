#include "reports/carry_over_report.h"

#include <algorithm>
#include <utility>

#include "review/document_points.h"

namespace tallimar {

namespace {

using pdf::StandardFont;

constexpr int left_mm = text_left_mm;
constexpr int indent_mm = 25;

// As in the review report: further lines of a wrapped string keep the page-break test of their kind.
constexpr WrapRule title_lines{7, 20};
constexpr WrapRule field_lines{6, 20};
constexpr WrapRule point_heading_lines{6, 30};
constexpr WrapRule text_lines{4, 20};

const QString report_heading = QStringLiteral("Carry-over report");
const QString nothing_carried =
    QStringLiteral("No point of this document was carried over from an earlier revision.");
const QString not_found = QStringLiteral("not found");

// A page's text line as one line of the report, whatever line breaks an odd file holds in it.
QString one_line(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The decimal digits of a number without its leading zeros, or empty when text is not one.
QStringView number_digits(QStringView text) {
    if (text.isEmpty()) return {};
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return {};
    while (text.size() > 1 && text.front() == u'0') text = text.mid(1);
    return text;
}

// Numbers of any length compared by value, without converting them.
int compare_numbers(QStringView a, QStringView b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Whether id a comes before id b: "{page}.{point}" ids by page, then point, as numbers; other ids
// after them in text order.
bool id_before(const QString& a, const QString& b) {
    const auto parts = [](const QString& id) -> std::pair<QStringView, QStringView> {
        const qsizetype dot = id.indexOf(u'.');
        if (dot < 0) return {};
        const QStringView page = number_digits(QStringView(id).left(dot));
        const QStringView point = number_digits(QStringView(id).mid(dot + 1));
        if (page.isEmpty() || point.isEmpty()) return {};
        return {page, point};
    };
    const auto [a_page, a_point] = parts(a);
    const auto [b_page, b_point] = parts(b);
    const bool a_numbered = !a_page.isEmpty(), b_numbered = !b_page.isEmpty();
    if (a_numbered != b_numbered) return a_numbered;
    if (!a_numbered) return a < b;
    if (const int pages = compare_numbers(a_page, b_page); pages != 0) return pages < 0;
    return compare_numbers(a_point, b_point) < 0;
}

// An entry's lines after its heading, as "label: value", in both forms of the report.
QStringList entry_lines(const CarriedEntry& entry) {
    QStringList lines{QStringLiteral("New point: ") + (entry.placed ? entry.new_id : not_found),
                      QStringLiteral("State: ") + entry.state};
    // Where the text changed or is gone, what the point stood on; for a point placed by hand too,
    // as the reason it had to be.
    if ((entry.carry == CarryState::TextChanged || entry.carry == CarryState::NotFound ||
         entry.carry == CarryState::PlacedByHand) &&
        !entry.previous_text.isEmpty())
        lines << QStringLiteral("Previous text: ") + entry.previous_text;
    if (entry.carry == CarryState::TextChanged) lines << QStringLiteral("New text: ") + entry.new_text;
    return lines;
}

QString entry_heading(const CarriedEntry& entry) {
    return QStringLiteral("Previous point: ") + entry.previous_id;
}

// The lines under the title: the revisions and the date.
QStringList header_lines(const QString& document_file_name, const std::vector<CarriedEntry>& entries,
                         const QDate& date) {
    QStringList lines;
    const QString previous = previous_documents(entries);
    if (!previous.isEmpty()) lines << QStringLiteral("Previous revision: ") + previous;
    lines << QStringLiteral("New revision: ") + document_file_name;
    lines << QStringLiteral("Date: ") + date.toString(Qt::ISODate);
    return lines;
}

}  // namespace

std::vector<CarriedEntry> carried_entries(const CommentStore& store, int page_count) {
    std::vector<CarriedEntry> entries;
    for (const PagePoints& page : document_points(store, page_count)) {
        const Json& records = *store.page(page.page_index);
        for (const DocumentPoint& point : page.points) {
            if (point.previous_id.isEmpty()) continue;
            const Json& record = records.at(point.id.toStdString());
            entries.push_back({point.previous_id, point.id, point.placed,
                               carry_text(record, carry_key::state), point.carry,
                               one_line(carry_text(record, carry_key::previous_text)),
                               one_line(carry_text(record, carry_key::new_text)),
                               carry_text(record, carry_key::previous_document)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CarriedEntry& a, const CarriedEntry& b) {
        return id_before(a.previous_id, b.previous_id);
    });
    return entries;
}

QString previous_documents(const std::vector<CarriedEntry>& entries) {
    QStringList names;
    for (const CarriedEntry& entry : entries)
        if (!entry.previous_document.isEmpty() && !names.contains(entry.previous_document))
            names << entry.previous_document;
    return names.join(QStringLiteral(", "));
}

QString carry_over_report_title(const QString& document_file_name) {
    return report_heading + QStringLiteral(": ") + document_file_name;
}

ReportLayout carry_over_report_layout(const QString& document_file_name,
                                      const std::vector<CarriedEntry>& entries, const QDate& date,
                                      const TextMeasure& measure) {
    RunningLayout layout(measure);
    layout.place(StandardFont::HelveticaBold, 16, left_mm, report_heading, title_lines);
    layout.move_down(10);
    for (const QString& line : header_lines(document_file_name, entries, date)) {
        layout.place(StandardFont::Helvetica, 12, left_mm, line, field_lines);
        layout.move_down(6);
    }
    layout.move_down(10);
    if (entries.empty()) layout.place(StandardFont::Helvetica, 12, left_mm, nothing_carried, field_lines);
    for (const CarriedEntry& entry : entries) {
        layout.break_below(30);
        layout.place(StandardFont::HelveticaBold, 12, left_mm, entry_heading(entry), point_heading_lines);
        layout.move_down(5);
        for (const QString& line : entry_lines(entry)) {
            layout.break_below(20);
            layout.place(StandardFont::Helvetica, 10, indent_mm, line, text_lines);
            layout.move_down(4);
        }
        layout.move_down(5);
    }
    return {layout.page_count(), layout.strings()};
}

QString carry_over_report_text(const QString& document_file_name, const std::vector<CarriedEntry>& entries,
                               const QDate& date) {
    QString out = report_heading + '\n' + QString(report_heading.size(), u'=') + '\n';
    for (const QString& line : header_lines(document_file_name, entries, date)) out += line + '\n';
    if (entries.empty()) out += '\n' + nothing_carried + '\n';
    for (const CarriedEntry& entry : entries) {
        out += '\n' + entry_heading(entry) + '\n';
        for (const QString& line : entry_lines(entry)) out += QStringLiteral("  ") + line + '\n';
    }
    return out;
}

}  // namespace tallimar
