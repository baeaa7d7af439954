#pragma once

#include <QString>

namespace tallimar {

// The line the comment dialog puts into an empty response so that the reviewer starts typing below
// it: "{file name} - Page {n} - Point {id} :".
QString response_header(const QString& file_name, int page_number, const QString& point_id);

// The response with its leading header line from (as response_header wrote it, ending the text or
// followed by a line break) replaced by to. A response that does not begin with that very line, its
// header changed by the user or never written, comes back as it is.
QString replace_response_header(const QString& response, const QString& from, const QString& to);

// What the customer is to read of a point's response: the response trimmed, or the empty text when
// nothing but the dialog's header line is left. A point whose internal remark was extended later
// keeps that header in its stored response, which says nothing to the customer.
QString customer_response(const QString& point_id, const QString& response);
// customer_response without the dialog's header line where the response begins with it: the text
// alone, for outputs that name the point and its page beside it.
QString customer_response_text(const QString& point_id, const QString& response);

}  // namespace tallimar
