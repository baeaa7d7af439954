#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/json.h"

namespace tallimar {

// A point's lasting identity: the record's key "key", given once when the point is made and never
// changed after, whatever happens to its id (a merge renumbers it, a deletion frees its number for
// another point, a carry-over gives it the number it has in the new revision). The merge, the
// history and the import of answers pair points by it; the id stays only the point's number on
// its page.
namespace point_key_name {
inline constexpr char key[] = "key";
}  // namespace point_key_name

// The record's key; empty where it has none (a record from before keys, or no record).
QString point_key(const Json& record);
std::string point_key_text(const Json& record);

// A key for a point made now: unique across computers and sessions.
QString new_point_key();

// The key a record without one gets: derived from its page, its id and its content, so that two
// windows that read the same file give its points the same keys without a word between them.
QString derived_point_key(std::string_view page_key, std::string_view id, const Json& record);

// Where each point of a store stands, by its key (its derived key where it has none).
struct PointPlace {
    std::string page_key;
    std::string id;
};
std::unordered_map<std::string, PointPlace> point_places(const Json& store);

// Gives every point record of a store (page key -> id -> record) that lacks a key its derived key,
// appended at the record's end. Returns how many were given.
int give_point_keys(Json& store);

}  // namespace tallimar
