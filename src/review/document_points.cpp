#include "review/document_points.h"

#include "review/point_thread.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "review/point_author.h"
#include "review/point_key.h"
#include "review/point_thread.h"

namespace tallimar {

namespace {

// The page index a key names, when it is written exactly as the store writes page keys.
std::optional<int> page_index_of(const std::string& key, int page_count) {
    int index = -1;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    if (index < 0 || index >= page_count || CommentStore::page_key(index) != key) return std::nullopt;
    return index;
}

QString lasting_key(const std::string& page_key, const std::string& id, const Json& record) {
    const QString key = point_key(record);
    return key.isEmpty() ? derived_point_key(page_key, id, record) : key;
}

DocumentPoint document_point(const std::string& page_key, const std::string& id, const Json& record) {
    return {QString::fromStdString(id),
            CommentStore::internal(record),
            CommentStore::response(record),
            CommentStore::norm_x(record),
            CommentStore::norm_y(record),
            carry_state(record),
            carry_text(record, carry_key::previous_id),
            is_placed(record),
            point_status(record),
            customer_reply(record),
            created_by(record),
            created_at(record),
            edited_by(record),
            edited_at(record),
            lasting_key(page_key, id, record),
            carry_text(record, carry_key::previous_document),
            thread_text(record),
            point_kind(record)};
}

}  // namespace

std::vector<DocumentPoint> page_points(const CommentStore& store, int page_index) {
    std::vector<DocumentPoint> points;
    const Json* page = store.page(page_index);
    if (!page || !page->is_object()) return points;
    const std::string key = CommentStore::page_key(page_index);
    points.reserve(page->size());
    for (const auto& [id, record] : page->items()) points.push_back(document_point(key, id, record));
    return points;
}

std::vector<PagePoints> document_points(const CommentStore& store, int page_count) {
    std::vector<PagePoints> pages;
    if (!store.json().is_object()) return pages;
    pages.reserve(store.json().size());
    for (const auto& [key, page] : store.json().items()) {
        const std::optional<int> index = page_index_of(key, page_count);
        if (!index || !page.is_object()) continue;
        PagePoints out{*index, {}};
        out.points.reserve(page.size());
        // A record that is not an object reads as empty texts at (0, 0), as the view places its dot.
        for (const auto& [id, record] : page.items()) out.points.push_back(document_point(key, id, record));
        pages.push_back(std::move(out));
    }
    // Keys are unique, so each index occurs once and the order is total. A store keeps its pages in
    // the order it made them, ascending: a long document's is checked, not sorted again.
    const auto by_page = [](const PagePoints& a, const PagePoints& b) { return a.page_index < b.page_index; };
    if (!std::is_sorted(pages.begin(), pages.end(), by_page)) std::sort(pages.begin(), pages.end(), by_page);
    return pages;
}

}  // namespace tallimar
