#pragma once

#include <QString>
#include <optional>

#include "reports/answer_limits.h"
#include "reports/customer_answers.h"
#include "review/point_status.h"

namespace tallimar {

// The status a customer's disposition names: a status word ("Accepted", "Clarify" ...) or one of
// the short forms usual in comment resolution, in any case, blanks around and a final "." ignored:
//   Accepted  accept, acc, a, agreed, agree, approved, ok, okay
//   Rejected  reject, rej, r, declined, decline, not accepted, not agreed, disagree, disagreed
//   Clarify   clarification, clar, question, tbc, to be clarified, tbd, to be discussed,
//             needs clarification
//   Closed    close, done, resolved, completed, complete
//   Open      pending, reopened, reopen
// Nothing for a blank text, a lone dash, and for everything else: "c" (closed, clarify or comment?),
// "n/a" (not applicable to the point, or no answer?) and the customer's own sentences are for the
// reader to judge, not for a guess.
std::optional<PointStatus> disposition_status(const QString& text);

// The answers in a comment matrix the customer returns: the .xlsx workbook or the CSV that the
// matrix export wrote, told apart by their content, not their name. The header row is the first of
// the first 20 rows that has a "Document" and a "Point" cell (any case, any order); in a workbook,
// the first sheet that has one. Each row below it with a point id and an answer gives one answer:
// the status its "Disposition" names (a disposition that names none is kept as the reply, with the
// status Clarify), the reply the customer wrote in a column of their own ("Reply", "Customer reply",
// "Comments", "Remarks" ...; Tallimar's own "Response" and "Internal remark" are not replies). In a
// matrix for the next round (one with a "Status" column) the "Customer reply" column holds the reply
// of the round before: it is read only for a row whose other reply columns are empty.
// Each answer also takes the row's "Key" (the point's lasting key, see matrix_header) and its
// "Response", by which match_answers finds its point; a matrix without those columns (written
// before keys, or a table of the customer's own) gives answers without them.
// A row that holds something but no point id or no answer is listed in skipped with its reason; an
// empty row is passed over. A point id stored as a number reads as the number's shortest text
// (3.2, not 3.2000000000000002). Throws tallimar::Error with a message for the user for a file
// that cannot be read, is damaged or oversized, or is no comment matrix.
// Every text is held to its limit (answer_text_limit): a longer reply, disposition, response or
// document name is cut (capped_text) and the answer lists it in cut; a row whose point id or key is
// longer than any point's is skipped with the reason, never compared. The reading counts against
// budget (ReadBudget), which throws ReadRefused at a limit it meets and ReadCancelled on a cancel;
// without one, the default budget applies.
CustomerAnswers read_matrix_answers(const QString& path, ReadBudget& budget);
CustomerAnswers read_matrix_answers(const QString& path);

}  // namespace tallimar
