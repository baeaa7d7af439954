#pragma once

#include "reports/report_commands.h"

namespace tallimar {

// "Generate Compliance Statement" and "Generate Deviation List": over the project's documents, as a
// workbook and a PDF in the project's review folder, read on a worker with progress and Cancel, and
// announced with the files to open. Without a project they say what to do first.
void generate_compliance_statement(const ReportContext& context);
void generate_deviation_list(const ReportContext& context);

}  // namespace tallimar
