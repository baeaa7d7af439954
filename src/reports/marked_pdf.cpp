#include "reports/marked_pdf.h"

#include <charconv>

#include "base/error.h"

namespace tallimar {

pdf::PageMarks marks_from_store(const CommentStore& store) {
    pdf::PageMarks marks;
    if (!store.json().is_object()) throw Error("The comment store is not an object");
    for (const auto& [key, page] : store.json().items()) {
        int index = -1;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
        // Only the key a page index is written as names that page ("07" names none).
        if (error != std::errc() || end != key.data() + key.size() || index < 0 ||
            CommentStore::page_key(index) != key)
            continue;
        if (!page.is_object()) throw Error("The page object \"" + key + "\" is not an object");
        std::vector<pdf::PointMark>& points = marks[index];
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) throw Error("The point " + id + " is not an object");
            points.push_back(
                {QString::fromStdString(id), CommentStore::norm_x(record), CommentStore::norm_y(record)});
        }
    }
    return marks;
}

}  // namespace tallimar
