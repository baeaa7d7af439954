#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "review/point_status.h"

namespace tallimar {

// One answer of the customer to one point, as an import reads it from what the customer sent back
// (a comment matrix, a PDF with comments, an XFDF file), before it is matched to the project's points.
struct CustomerAnswer {
    QString document;  // the document's file name as the source names it; empty where it names none
    QString point;     // the point id, "3.2", as it was when the source was written
    QString key;       // the point's lasting key (see review/point_key.h); empty where the source has none
    // The point's response as the source shows it, trimmed: the matrix's "Response" cell, the text
    // of our note after its id. None where the source shows no response (a table of the customer's
    // own without a "Response" column).
    std::optional<QString> response;
    std::optional<PointStatus> status;  // none where the source says nothing of it
    QString reply;                      // the customer's own words; empty where there are none
    QString where;  // where in the source it stands, for the user: "row 14", "page 3, note 3.2"
    // The texts that were longer than their limit (answer_text_limit) and were cut, for the user:
    // "reply", "response", "document name"; empty where nothing was cut.
    QStringList cut;
};

struct CustomerAnswers {
    std::vector<CustomerAnswer> answers;
    // What could not be read as an answer, each with its place and reason, for the user:
    // "row 9: no point id".
    std::vector<QString> skipped;
};

}  // namespace tallimar
