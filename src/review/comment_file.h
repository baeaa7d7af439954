#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "base/error.h"
#include "files/json.h"
#include "review/comment_store.h"

namespace tallimar {

inline constexpr char comment_file_extension[] = ".json";
inline constexpr char json_file_filter[] = "JSON Files (*.json)";

// A comment file that cannot be used, with a description fit for the user.
class CommentFileError : public Error {
public:
    enum class Kind {
        Unreadable,  // the file cannot be opened or read
        NotJson,     // not JSON text in UTF-8 (a byte-order mark included)
        WrongShape,  // JSON, but not the shape of a comment file
    };
    CommentFileError(Kind kind, const std::string& message, std::string detail = {})
        : Error(message), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    // The parser's own description, for the log; empty when the message says it all.
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// The exact text of a comment file for the store's current content.
std::string comment_file_text(const CommentStore& store);

// Parses and validates comment-file text. The top level must be an object; the page objects of the
// pages 0 .. page_count-1 must be objects of point records (objects), whose "norm_x" and "norm_y",
// when present, are numbers. Other page keys are not examined; without a page count, every page key
// is. Throws CommentFileError.
Json parse_comment_file(const QByteArray& bytes, std::optional<int> page_count);

// Reads and validates the comment file at path (see parse_comment_file); a message names the file.
// The stamp of what was read is stored in *stamp when given. Throws CommentFileError, or FileRefusal
// (files/checked_file.h) for a link, a special file, a file over read_size_limit or a review folder
// that is a link.
Json read_comment_file(const QString& path, std::optional<int> page_count, FileStamp* stamp = nullptr);

// Reads a comment file from disk into a store of its own (for work that needs no open document).
CommentStore load_comment_file(const QString& path, std::optional<int> page_count = std::nullopt);

// The bytes of the comment file for the store's content, its points given keys first. Throws Error,
// writing nothing, when they would exceed read_size_limit: a file that cannot be read back would put
// every point in it out of reach.
QByteArray comment_file_bytes(CommentStore& store);

// Writes bytes (comment_file_bytes of store) to path atomically and remembers what it wrote there.
// Throws Error; a FileRefusal for a link or special file at path or a review folder that is a link.
void write_comment_file(CommentStore& store, const QString& path, const QByteArray& bytes);
// The same for the store's current content.
void write_comment_file(CommentStore& store, const QString& path);

// Why the automatic save must not replace the file at path: a file exists there whose current
// content the store neither read nor wrote.
struct Refusal {
    enum class Kind {
        NotLoaded,      // the store never read or wrote that file
        ChangedOnDisk,  // the store did, but the content there is no longer what it read or wrote
        Vanished,       // the store did, but no file is there any more (deleted or moved away)
        UnsafeFile,     // a link or a special file is there, or the review folder is a link
    };
    Kind kind;
    QString message;  // fit for the user
};

// The refusal for path, or nothing when the automatic save may replace it. A file the store read or
// wrote that is gone is not made again behind the user's back: it may have been moved on purpose.
// Only the content
// counts: when just the modification time or size moved and the content is what the store last
// read or wrote, the remembered stamp is brought up to date and nothing is refused.
// A refusal names its file relative to shown_from where it lies inside it.
std::optional<Refusal> refusal_to_replace(CommentStore& store, const QString& path,
                                          const QString& shown_from = QString());

// The UnsafeFile refusal for path, or nothing: no comment file is read or written through a link, a
// special file or a review folder that is a link.
std::optional<Refusal> unsafe_file_refusal(const QString& path, const QString& shown_from = QString());

}  // namespace tallimar
