#include <QStringDecoder>

#include "reports/sheet_table.h"

namespace tallimar {

namespace {

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F): what a spreadsheet on Windows writes
// into a CSV that it does not save as UTF-8. The five unassigned bytes stay as Latin-1 has them.
constexpr char16_t windows_1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decode(const QByteArray& bytes, ReadBudget& budget) {
    budget.charge(ReadBudget::text_cost(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);  // drops a leading byte-order mark
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    QString out;
    budget.charge(ReadBudget::text_cost(bytes.size()));
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out += b >= 0x80 && b < 0xA0 ? QChar(windows_1252_high[b - 0x80]) : QChar(b);
    }
    return out;
}

}  // namespace

SheetTable csv_table(const QByteArray& bytes, QChar separator, ReadBudget& budget) {
    const QString text = decode(bytes, budget);
    SheetTable table;
    SheetRow row{1, {}};
    int column = 0;
    QString field;
    bool field_started = false;  // the record has a field, so a line end ends a record
    const auto end_field = [&] {
        if (!field.isEmpty()) {
            budget.add_cell();
            budget.charge_text(field);
            row.cells[column] = field;
        }
        field.clear();
        ++column;
    };
    const auto end_record = [&] {
        end_field();
        budget.add_row();
        table.push_back(std::move(row));
        row = SheetRow{int(table.size()) + 1, {}};
        column = 0;
        field_started = false;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        budget.step();
        const QChar c = text[i];
        if (c == u'"' && field.isEmpty()) {
            // A quoted field: anything up to the lone closing quote, quotes doubled inside.
            field_started = true;
            for (++i; i < n; ++i) {
                budget.step();
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            // Whatever stands between the closing quote and the next separator belongs to the field.
            continue;
        }
        if (c == separator) {
            field_started = true;
            end_field();
            ++i;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            end_record();
            i += c == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
            continue;
        }
        field_started = true;
        field += c;
        ++i;
    }
    if (field_started || !field.isEmpty()) end_record();
    return table;
}

}  // namespace tallimar
