// The .xlsx comment matrix reader on any bytes: the zip container, the workbook's parts, shared
// strings and cells. Only the program's own errors may come out, every answer's texts within their
// limits. Seeds are small workbooks; the fuzzer's changes mostly reach the zip reader, whose
// checksums refuse a changed part, so stored parts (no packing) are among the seeds.
#include "base/error.h"
#include "fuzz/answer_checks.h"
#include "reports/answer_import.h"

using namespace tallimar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::write_input("input.xlsx", data, size);
    ReadBudget budget = fuzz::fuzz_budget("input.xlsx");
    try {
        fuzz::require_within_limits(read_matrix_answers(path, budget));
    } catch (const Error&) {
    }
    return 0;
}
