/*
 * Keeps the review points as one JSON object of pages, points and records, and remembers for each
 * comment file what was last read from or written to it. Reading treats a page, record or value of
 * an unexpected JSON type as absent, so callers need not check the shape of loaded content.
 * Changing a page or record here does not set the unsaved mark; whoever makes the change does.
 * When a file is remembered again, its old and new content are compared, and the hashes noted for
 * points that changed or went away are what is_superseded later answers from.
 */
#include "review/comment_store.h"
#include "review/point_key.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tallimar {

namespace {

double number_or_zero(const Json& record, const char* key) {
    if (!record.is_object()) return 0.0;
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

CommentStore CommentStore::with_empty_pages(int page_count) {
    CommentStore store;
    // The keys are new and distinct: appended without the lookup that inserting each would make
    // through all the keys before it.
    store.data_ = Json::object();
    auto& pages = store.data_.get_ref<Json::object_t&>();
    // A negative count is raised to 0 first, since the cast would turn it into a huge size; the
    // loop then adds nothing.
    pages.reserve(std::size_t(std::max(page_count, 0)));
    for (int i = 0; i < page_count; ++i) pages.emplace_back(page_key(i), Json::object());
    return store;
}

std::string CommentStore::page_key(int page_index) { return std::to_string(page_index); }

// The id counts pages from 1 while the page key counts from 0: the third point of page key "0" is
// "1.3".
QString CommentStore::point_id(int page_index, int n) {
    return QStringLiteral("%1.%2").arg(page_index + 1).arg(n);
}

std::vector<bool> CommentStore::pages_with_points(int page_count) const {
    std::vector<bool> with_points(std::size_t(std::max(page_count, 0)), false);
    if (!data_.is_object()) return with_points;
    for (const auto& [key, page] : data_.items()) {
        int index = -1;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key has to be a number within the range: "2" marks the third page, "2a" leaves
        // text over, and "-1" parses but is negative.
        if (error == std::errc() && end == key.data() + key.size() && index >= 0 &&
            std::size_t(index) < with_points.size() && page.is_object() && !page.empty())
            with_points[std::size_t(index)] = true;
    }
    return with_points;
}

const Json* CommentStore::page(int page_index) const {
    const auto it = data_.find(page_key(page_index));
    return it == data_.end() || !it->is_object() ? nullptr : &*it;
}

Json* CommentStore::page(int page_index) {
    const auto it = data_.find(page_key(page_index));
    return it == data_.end() || !it->is_object() ? nullptr : &*it;
}

// The pages lie in one growing array, so the returned reference holds only until another page is
// appended.
Json& CommentStore::page_object(int page_index) {
    Json& entry = data_[page_key(page_index)];
    // A missing key comes back as null; a loaded file can only hold an object here for the pages of
    // the open document, which is all this is called for.
    if (!entry.is_object()) entry = Json::object();
    return entry;
}

QString CommentStore::next_point_id(int page_index) const {
    return next_point_id(page(page_index), page_index);
}

// With "1.1" deleted from "1.1" to "1.3", two points remain, so n starts at 3, finds "1.3" taken
// and gives "1.4". With "1.3" deleted instead, "1.3" is given out again, so an id alone does not
// identify a point for good.
QString CommentStore::next_point_id(const Json* points, int page_index) {
    if (points && !points->is_object()) points = nullptr;
    int n = points ? int(points->size()) + 1 : 1;
    while (points && points->contains(point_id(page_index, n).toStdString())) ++n;
    return point_id(page_index, n);
}

double CommentStore::norm_x(const Json& record) { return number_or_zero(record, "norm_x"); }
double CommentStore::norm_y(const Json& record) { return number_or_zero(record, "norm_y"); }
QString CommentStore::internal(const Json& record) { return text(record, "internal"); }
QString CommentStore::response(const Json& record) { return text(record, "response"); }

QString CommentStore::text(const Json& record, const char* key) {
    if (!record.is_object()) return QString();
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

Json CommentStore::new_record(const QString& internal, const QString& response, double norm_x,
                              double norm_y) {
    Json record = Json::object();
    update_record(record, internal, response, norm_x, norm_y);
    return record;
}

// Keys other than the four survive, while a record that is no object is discarded whole. On an
// empty record the order of the assignments becomes the order of the keys.
void CommentStore::update_record(Json& record, const QString& internal, const QString& response,
                                 double norm_x, double norm_y) {
    if (!record.is_object()) record = Json::object();
    record["internal"] = internal.toStdString();
    record["response"] = response.toStdString();
    record["norm_x"] = norm_x;
    record["norm_y"] = norm_y;
}

// A relative path and its absolute form share one entry while the current folder stays the same;
// symbolic links are not resolved, so a link and its target are remembered apart.
QString CommentStore::file_key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

namespace {

std::size_t state_hash(const Json& record) { return std::hash<std::string>()(record.dump()); }

}  // namespace

void CommentStore::remember_file(const QString& path, FileStamp stamp) {
    // A path not seen before gets an empty stamp here, and its null content skips the comparison.
    FileStamp& known = known_files_[file_key(path)];
    if (known.content && stamp.content && known.content != stamp.content && known.content->is_object() &&
        stamp.content->is_object()) {
        const Json& before = *known.content;
        const Json& after = *stamp.content;
        // A save changes a few points of thousands: a record found unchanged under its own page and
        // id is passed over without the lookup by key, which is made only for the others.
        std::unordered_map<std::string_view, const Json*> after_pages;
        after_pages.reserve(after.size());
        for (const auto& [page_key, page] : after.items())
            if (page.is_object()) after_pages.emplace(page_key, &page);
        std::optional<std::unordered_map<std::string, const Json*>> after_by_key;
        for (const auto& [page_key, page] : before.items()) {
            if (!page.is_object()) continue;
            const auto same_page = after_pages.find(page_key);
            for (const auto& [id, record] : page.items()) {
                if (!record.is_object()) continue;
                if (same_page != after_pages.end()) {
                    const auto same = same_page->second->find(id);
                    if (same != same_page->second->end() && *same == record) continue;
                }
                // Built at the first record that is not found unchanged in its place, and then
                // reused for the rest.
                if (!after_by_key) {
                    after_by_key.emplace();
                    after_by_key->reserve(after.size());
                    for (const auto& [after_page_key, after_page] : after.items()) {
                        if (!after_page.is_object()) continue;
                        for (const auto& [after_id, after_record] : after_page.items()) {
                            if (!after_record.is_object()) continue;
                            // A record without a key of its own gets a derived one, in the same
                            // way on both sides, or the old and new state of one point would not
                            // meet.
                            std::string key = point_key_text(after_record);
                            if (key.empty())
                                key = derived_point_key(after_page_key, after_id, after_record).toStdString();
                            after_by_key->emplace(std::move(key), &after_record);
                        }
                    }
                }
                std::string key = point_key_text(record);
                if (key.empty()) key = derived_point_key(page_key, id, record).toStdString();
                const auto it = after_by_key->find(key);
                // A point that carries its own key and only moved to another page or id, its
                // record unchanged, is still the same state.
                if (it != after_by_key->end() && *it->second == record) continue;
                // Also reached when the key is gone from the new content, so the last state of a
                // removed point counts as superseded too.
                superseded_[key].insert(state_hash(record));
            }
        }
    }
    // This has to come last: before refers into the old content, which the assignment may free.
    known = std::move(stamp);
}

// The key must be formed as in remember_file, the record's own or else the derived one, or nothing
// is found.
bool CommentStore::is_superseded(const std::string& key, const Json& record) const {
    const auto it = superseded_.find(key);
    return it != superseded_.end() && it->second.contains(state_hash(record));
}

// The pointer survives remembering other files, as map entries stay in place; remembering the same
// path again changes what it points to.
const FileStamp* CommentStore::remembered_file(const QString& path) const {
    const auto it = known_files_.find(file_key(path));
    return it == known_files_.end() ? nullptr : &it->second;
}

FileStamp* CommentStore::remembered_file(const QString& path) {
    const auto it = known_files_.find(file_key(path));
    return it == known_files_.end() ? nullptr : &it->second;
}

}  // namespace tallimar
