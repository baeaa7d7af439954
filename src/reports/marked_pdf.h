#pragma once

#include "pdf/page_marker.h"
#include "review/comment_store.h"

namespace tallimar {

// The file filter of the save dialogs for the review report and the marked PDF.
inline constexpr char pdf_file_filter[] = "PDF Files (*.pdf)";

// The marks of every page object whose key names a page index ("0", "1" ...), its points in store
// order; missing positions count as 0. Throws tallimar::Error when such a page object or one of its
// points is not an object.
pdf::PageMarks marks_from_store(const CommentStore& store);

}  // namespace tallimar
