#include "reports/report_layout.h"

namespace tallimar {

pdf::ReportPdf to_report_pdf(const ReportLayout& layout, const QString& title) {
    constexpr double points_per_mm = pdf::points_per_cm / 10.0;
    pdf::ReportPdf report;
    report.title = title;
    report.page_count = layout.page_count;
    report.strings.reserve(layout.strings.size());
    for (const PlacedString& s : layout.strings)
        report.strings.push_back(
            {s.page, s.font, s.size, s.x_mm * points_per_mm, s.y_mm * points_per_mm, s.text});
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
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QByteArray text_file_bytes(const QString& text, std::string_view line_end) {
    QByteArray utf8 = text.toUtf8();
    if (line_end != "\n") utf8.replace('\n', QByteArray(line_end.data(), qsizetype(line_end.size())));
    return utf8;
}

}  // namespace tallimar
