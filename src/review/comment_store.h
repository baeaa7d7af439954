#pragma once

#include <QString>
#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/json.h"

namespace tallimar {

// What a file held when the store last read or wrote it. The hash only has to notice a change made
// by someone else, not withstand a forgery, so a fast 64-bit hash does.
struct FileStamp {
    qint64 size = -1;
    std::size_t content_hash = 0;
    // The points it held, parsed: what a change made on disk since is merged against. Null where
    // they are not known.
    std::shared_ptr<const Json> content;
};

// The review points of the open document: page key ("0" for the first page) -> point id ("1.1")
// -> point record {"internal", "response", "norm_x", "norm_y"}. It is the JSON object of the
// comment file itself, so whatever was read (unknown keys, whole numbers, key order) is written
// back unchanged.
//
// The store also remembers which comment files it has read or written, so that the automatic save
// never replaces a file whose content it does not hold. Opening a document must therefore replace
// the whole store (with_empty_pages), not only its content.
class CommentStore {
public:
    CommentStore() = default;
    explicit CommentStore(Json object) : data_(std::move(object)) {}

    // One empty page object per page, keys "0" .. page_count-1.
    static CommentStore with_empty_pages(int page_count);
    static std::string page_key(int page_index);
    // "{page number}.{n}", the page number counted from 1.
    static QString point_id(int page_index, int n);

    const Json& json() const { return data_; }
    Json& json() { return data_; }

    // Replaces the points with content read from a file; the remembered files stay.
    void replace_content(Json object) { data_ = std::move(object); }

    // Whether the points differ from what was last read from or written to a file. Whoever changes
    // a point says so; reading and writing a comment file clear it.
    bool has_unsaved_changes() const { return unsaved_; }
    void mark_unsaved() { unsaved_ = true; }
    void mark_saved() { unsaved_ = false; }

    // The page object under the page's key, or null when the store has none (or holds something
    // other than an object there).
    const Json* page(int page_index) const;
    Json* page(int page_index);
    // For each of the first page_count pages, whether its page object holds any point; found in
    // one pass over the store, where a lookup per page would pass over it once per page.
    std::vector<bool> pages_with_points(int page_count) const;
    // The page object, appended empty at the end of the store when it is missing.
    Json& page_object(int page_index);

    // The id for a new point: the page's point count plus one, or the lowest free number above it
    // when that id still belongs to a point (after a deletion).
    QString next_point_id(int page_index) const;
    // The same rule over a page object given apart from any store (null: a page without points).
    static QString next_point_id(const Json* points, int page_index);

    // Typed reading of a point record: missing positions count as 0, missing texts as empty.
    static double norm_x(const Json& record);
    static double norm_y(const Json& record);
    static QString internal(const Json& record);
    static QString response(const Json& record);
    // The text under key, empty where the record lacks it or holds something else there.
    static QString text(const Json& record, const char* key);

    // A record as the program creates it: the four keys in their order.
    static Json new_record(const QString& internal, const QString& response, double norm_x, double norm_y);
    // Sets the four values in place: existing keys keep their position, missing ones are appended.
    static void update_record(Json& record, const QString& internal, const QString& response, double norm_x,
                              double norm_y);

    // Remembers what the store read or wrote at path. The states of points that the new content
    // replaced are noted as superseded.
    void remember_file(const QString& path, FileStamp stamp);
    // Whether record is a state of the point of key that this store once saw in a comment file and
    // that a later state replaced: a file that holds it again is an older copy, not a change.
    bool is_superseded(const std::string& key, const Json& record) const;
    // What the store last read or wrote at path, or null.
    const FileStamp* remembered_file(const QString& path) const;
    FileStamp* remembered_file(const QString& path);

private:
    static QString file_key(const QString& path);

    Json data_ = Json::object();
    std::map<QString, FileStamp> known_files_;
    // Point key -> hashes of its superseded states.
    std::unordered_map<std::string, std::unordered_set<std::size_t>> superseded_;
    bool unsaved_ = false;
};

}  // namespace tallimar
