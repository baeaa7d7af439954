#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "reports/answer_limits.h"

namespace tallimar {

// A row of a spreadsheet as text, for reading a table back: its number as the spreadsheet shows
// it (from 1) and its cells that hold something, by column (from 0).
struct SheetRow {
    int number = 0;
    std::map<int, QString> cells;

    QString cell(int column) const {
        const auto it = cells.find(column);
        return it == cells.end() ? QString() : it->second;
    }
};
using SheetTable = std::vector<SheetRow>;

// The most bytes one part of a workbook, or a CSV file, may take once unpacked: far beyond any
// real comment matrix, and a bound for what a crafted file can make this program hold.
inline constexpr qint64 sheet_size_limit = 64 * 1024 * 1024;

// The records of a CSV file (RFC 4180, the separator given): UTF-8 with or without a byte-order
// mark, or Windows-1252 where the bytes are no UTF-8; CRLF, LF or CR line ends; quoted fields with
// doubled quotes. A record is one row however many lines its fields span. The text, every row and
// every cell that holds something are counted against budget, which throws when one is spent.
SheetTable csv_table(const QByteArray& bytes, QChar separator, ReadBudget& budget);

// Calls take with each worksheet of the .xlsx workbook at path, in the workbook's order, until it
// returns true. Cells read as the spreadsheet shows their text: shared and inline strings (rich
// text joined, phonetic guides left out), formula results, TRUE/FALSE, and numbers in their
// shortest form. Throws tallimar::Error for a file that is no workbook, is damaged, holds a part
// larger than sheet_size_limit or packed like a zip bomb, or has a document type declaration.
// Everything read (the unpacked parts, shared strings, rows, cells and their texts) is counted
// against budget, which throws ReadRefused when one of its limits is met and ReadCancelled on a
// cancel. A cell that refers to a shared string is counted as if it held a copy of it: what is made
// of the cell later copies it.
void for_each_workbook_sheet(const QString& path, ReadBudget& budget,
                             const std::function<bool(SheetTable&&)>& take);

}  // namespace tallimar
