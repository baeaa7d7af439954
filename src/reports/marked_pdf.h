#pragma once

#include "pdf/page_marker.h"
#include "review/comment_store.h"

namespace tallimar {

// The file filter of the save dialogs for the review report and the marked PDF.
inline constexpr char pdf_file_filter[] = "PDF Files (*.pdf)";

// The marks of the points on the document's own pages (see document_points), in store order;
// missing positions count as 0. A carried point still waiting for its place has no mark.
pdf::PageMarks marks_from_store(const CommentStore& store, int page_count);

}  // namespace tallimar
