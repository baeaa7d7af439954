#pragma once

#include <QString>

#include "reports/answer_limits.h"
#include "reports/customer_answers.h"

namespace tallimar {

// The customer's answers in a PDF with comments that came back from the customer: the replies
// the customer's PDF reader added to our notes (annotations whose /IRT leads to a note, its /NM
// being the point id) and the review state set on each note (/State with /StateModel "Review"), read
// as answers_from_threads says. An answer's place is "page 3, note 3.2"; its document is left
// empty (the answers belong to the document they are imported into). Pages whose comments cannot
// be read are listed in skipped. Runs within the run limit of the calling thread (a large document
// is best read on a worker with a budget). Throws Error when the file cannot be read as a PDF.
// The texts are held to their limits as answers_from_threads says; the reading after MuPDF's counts
// against budget.
CustomerAnswers read_pdf_answers(const QString& path, ReadBudget& budget);
CustomerAnswers read_pdf_answers(const QString& path);

// The same from an XFDF file the customer's reader exported: annotation elements with name,
// inreplyto, replyType, state and statemodel, the text from <contents> or else <contents-richtext>.
// A file with a document type declaration or larger than max_xfdf_bytes is refused unread. Throws
// Error when the file cannot be read or is not XFDF.
// Every annotation counts as a row of budget, its texts against its memory; the read ends on a
// cancel within a moment.
CustomerAnswers read_xfdf_answers(const QString& path, ReadBudget& budget);
CustomerAnswers read_xfdf_answers(const QString& path);

// Far beyond the comments of any real document.
inline constexpr qint64 max_xfdf_bytes = qint64(64) << 20;
// The most comments a PDF or XFDF file of answers may have: a thread of replies on each of
// thousands of points is still far fewer.
inline constexpr qint64 max_answer_comments = 1000000;

}  // namespace tallimar
