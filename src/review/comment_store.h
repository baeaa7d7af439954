#pragma once

#include <QString>

#include "files/json.h"

namespace tallimar {

// The review points of the open document: page key ("0" for the first page) -> point id ("1.1")
// -> point record {"internal", "response", "norm_x", "norm_y"}. It is the JSON object of the
// comment file itself, so whatever was read (unknown keys, whole numbers, key order) is written
// back unchanged.
class CommentStore {
public:
    CommentStore() = default;
    explicit CommentStore(Json object) : data_(std::move(object)) {}

    // One empty page object per page, keys "0" .. page_count-1.
    static CommentStore with_empty_pages(int page_count);
    static std::string page_key(int page_index);

    const Json& json() const { return data_; }
    Json& json() { return data_; }

    // The page object under the page's key, or null when the store has none.
    const Json* page(int page_index) const;

    // Typed reading of a point record: missing positions count as 0, missing texts as empty.
    static double norm_x(const Json& record);
    static double norm_y(const Json& record);
    static QString internal(const Json& record);
    static QString response(const Json& record);

private:
    Json data_ = Json::object();
};

}  // namespace tallimar
