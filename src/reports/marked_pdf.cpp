/*
 * Flattens the store's points, grouped by page, into the per-page mark lists that pdf::mark_pdf
 * draws, dropping points without a place and copying the rest in order.
 */
#include "reports/marked_pdf.h"

#include "review/document_points.h"

namespace tallimar {

pdf::PageMarks marks_from_store(const CommentStore& store, int page_count) {
    pdf::PageMarks marks;
    for (const PagePoints& page : document_points(store, page_count)) {
        std::vector<pdf::PointMark>& points = marks[page.page_index];
        for (const DocumentPoint& point : page.points)
            if (point.placed) points.push_back({point.id, point.norm_x, point.norm_y});
    }
    return marks;
}

}  // namespace tallimar
