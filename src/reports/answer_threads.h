#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "reports/answer_limits.h"
#include "reports/customer_answers.h"

namespace tallimar {

// One annotation of a file the customer sent back, in the form that both the PDF and the XFDF
// reader hand over: a note of ours, a reply to one, a review state set on one, or anything else.
struct ThreadAnnotation {
    int page_index = -1;  // zero-based; -1 where the file does not say
    // What another annotation's in_reply_to names this one by (in a PDF its object, in XFDF its
    // name); empty where nothing can name it.
    QString key;
    // The annotation it answers: none for one that answers nothing; an empty key names nothing
    // (a damaged reference).
    std::optional<QString> in_reply_to;
    bool group = false;  // grouped with the annotation it names, not an answer to it
    QString subtype;     // "Text" in a PDF, "text" in XFDF
    QString name;        // the note's name: for our notes the point id and key (pdf::note_name)
    QString author;
    QString contents;
    QDateTime modified;  // invalid where the file has no readable date
    QString state;
    QString state_model;
};

// The answers to our notes among the annotations, given in file order (pages in order). Our note
// is a text annotation with a name that answers nothing itself; the name gives the answer's point
// id and key (pdf::split_note_name), the note's own text its response. Its answer holds:
//   status  from the latest review state set on the note itself (by date; the last in file order
//           where a state has no date): Accepted and Rejected as they are, Completed and Cancelled
//           closing the point (Cancelled withdraws the comment: nothing is left to do on it), None
//           saying nothing;
//   reply   the texts of the replies to it, replies to replies included, oldest first (file order
//           where a reply has no date), separated by a blank line; when more than one person wrote
//           them each is "Author: text".
// A note that has neither gives no answer. Replies that lead to no note of ours (an annotation
// without a name, one that is not in the file, a circle) and review states that cannot be taken
// are listed in skipped with their page and the reason.
// Each annotation's chain of replies is followed once: a circle, a chain of any length and a
// reference to nothing take time in proportion to the annotations, and a reply more than
// max_reply_depth replies below its note is skipped. A note whose name gives a point id or key
// longer than any point's gives no answer (skipped, said why); the reply and the response are held
// to their limits (answer_text_limit), the answer listing what was cut. The walk counts against
// budget, which ends it on a cancel.
CustomerAnswers answers_from_threads(const std::vector<ThreadAnnotation>& annotations, ReadBudget& budget);
CustomerAnswers answers_from_threads(const std::vector<ThreadAnnotation>& annotations);

// No reader writes threads this deep; the bound keeps a crafted chain from being joined whole.
inline constexpr std::size_t max_reply_depth = 10000;

// The annotation's texts held to their limits as a reader takes them from a file: its contents to
// the longest reply, its author, name, state and the like to theirs.
void cap_annotation_texts(ThreadAnnotation& annotation);

// A date in the form PDF and XFDF write ("D:20260102030405+01'00'", every part after the year
// optional, "D:" too); invalid for anything else. In UTC; without an offset the time counts as UTC.
QDateTime pdf_date_time(const QString& text);

}  // namespace tallimar
