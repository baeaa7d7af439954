#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "pdf/note_annotations.h"
#include "reports/export_scope.h"
#include "review/comment_store.h"
#include "review/document_points.h"

namespace tallimar {

// What a note's text puts before the next round's status and before the team's internal remark;
// an import finds the end of the response by them.
inline constexpr char note_status_lead[] = "\n\nStatus: ";
inline constexpr char note_remark_lead[] = "\n\nInternal remark: ";

// A note's text: "{id}: {response}", and for the team the internal remark after it (when there is
// one) as "\n\nInternal remark: {remark}". Both texts trimmed.
QString note_contents(const QString& id, const QString& internal, const QString& response, Audience audience);
// The same for the next round, the point's status and the customer's reply (when there is one)
// between the response and the internal remark: "\n\nStatus: {status}\nCustomer reply: {reply}".
QString next_round_note_contents(const DocumentPoint& point, Audience audience);

// The notes of the points on the document's own pages (see document_points), in store order, signed
// by author. Each note is named by its point's id and lasting key (pdf::note_name). The customer gets a note
// for every point with a response, as the customer report lists them; the team gets one for every point. A
// carried point still waiting for its place gets none for either: it has no place on its page to put a note.
// For the next round, closed points get none and the notes carry the status and the customer's reply
// (next_round_note_contents).
pdf::PageNotes notes_from_store(const CommentStore& store, int page_count, const QString& author,
                                Audience audience, Round round = Round::All);

// The notes as an XFDF file (UTF-8) for the PDF named pdf_file_name: a text annotation per note with
// its page, rectangle, name (pdf::note_name), author, dates (created, in PDF date form) and a popup.
QByteArray xfdf_document(const std::vector<pdf::PlacedNote>& notes, const QString& pdf_file_name,
                         const QDateTime& created);

// Characters that XML 1.0 cannot carry (control characters other than tab, line feed and carriage
// return; unpaired surrogates; U+FFFE and U+FFFF) left out.
QString xml_safe_text(const QString& text);

}  // namespace tallimar
