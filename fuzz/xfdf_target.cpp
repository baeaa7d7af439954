// The XFDF answers reader on any bytes, with the threads of replies it builds: only the program's
// own errors may come out, every answer's texts within their limits.
#include "base/error.h"
#include "fuzz/answer_checks.h"
#include "reports/pdf_answers.h"

using namespace tallimar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::write_input("input.xfdf", data, size);
    ReadBudget budget = fuzz::fuzz_budget("input.xfdf");
    try {
        fuzz::require_within_limits(read_xfdf_answers(path, budget));
    } catch (const Error&) {
    }
    return 0;
}
