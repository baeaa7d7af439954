#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "review/point_status.h"

namespace tallimar {

// One answer of the customer to one point, as an import reads it from what the customer sent back
// (a comment matrix, a PDF with comments, an XFDF file), before it is matched to the project's points.
struct CustomerAnswer {
    QString document;  // the document's file name as the source names it; empty where it names none
    QString point;     // the point id, "3.2"
    std::optional<PointStatus> status;  // none where the source says nothing of it
    QString reply;                      // the customer's own words; empty where there are none
    QString where;  // where in the source it stands, for the user: "row 14", "page 3, note 3.2"
};

struct CustomerAnswers {
    std::vector<CustomerAnswer> answers;
    // What could not be read as an answer, each with its place and reason, for the user:
    // "row 9: no point id".
    std::vector<QString> skipped;
};

}  // namespace tallimar
