// The CSV comment matrix reader on any bytes: the table reader under both separators, and the whole
// import of the file as a matrix. Only the program's own errors may come out, every answer's texts
// within their limits.
#include "base/error.h"
#include "fuzz/answer_checks.h"
#include "reports/answer_import.h"
#include "reports/sheet_table.h"

using namespace tallimar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QChar separator : {u',', u';'}) {
        ReadBudget budget = fuzz::fuzz_budget("input.csv");
        try {
            const SheetTable table = csv_table(bytes, separator, budget);
            int last = 0;
            for (const SheetRow& row : table) {
                fuzz::require(row.number == last + 1, "rows are numbered one after the other");
                last = row.number;
                for (const auto& [column, text] : row.cells) {
                    fuzz::require(column >= 0, "a cell's column is no negative number");
                    fuzz::require(!text.isEmpty(), "a cell that is kept holds something");
                }
            }
        } catch (const ReadRefused&) {
        }
    }
    // A name without ".csv" is read for what it holds, as the import reads it.
    const QString path = fuzz::write_input("input.csv", data, size);
    ReadBudget budget = fuzz::fuzz_budget("input.csv");
    try {
        fuzz::require_within_limits(read_matrix_answers(path, budget));
    } catch (const Error&) {
    }
    return 0;
}
