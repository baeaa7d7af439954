// The comment-file reader and its validation on any bytes, without a page count and with two.
// A page count limits the check to the pages of the document, so whatever passes without one, or
// with a larger one, passes with a smaller one; JSON that is malformed is malformed whatever the
// count. What passes is then used as the program uses a loaded file: the typed point accessors, the
// next point id, and the file text written back, which must read as the same content.
#include <optional>

#include "fuzz/fuzz_support.h"
#include "review/comment_file.h"
#include "review/comment_store.h"

using namespace tallimar;

namespace {

using Kind = CommentFileError::Kind;

// Nothing means the file passed.
std::optional<Kind> parse_fault(const QByteArray& bytes, std::optional<int> page_count, Json* content) {
    try {
        Json parsed = parse_comment_file(bytes, page_count);
        if (content) *content = std::move(parsed);
        return std::nullopt;
    } catch (const CommentFileError& error) {
        fuzz::require(error.kind() != Kind::Unreadable, "bytes in memory are never unreadable");
        return error.kind();
    }
}

void use_like_a_loaded_file(const Json& content, int page_count) {
    const CommentStore store(content);
    for (int page = 0; page < page_count; ++page) {
        const Json* points = store.page(page);
        if (!points) continue;
        for (const auto& [id, record] : points->items()) {
            const double x = CommentStore::norm_x(record);
            const double y = CommentStore::norm_y(record);
            (void)x;
            (void)y;
            (void)CommentStore::internal(record).size();
            (void)CommentStore::response(record).size();
        }
        const QString next = store.next_point_id(page);
        fuzz::require(!points->contains(next.toStdString()), "the next point id is free");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Json content;
    const std::optional<Kind> whole = parse_fault(bytes, std::nullopt, &content);

    // A larger count first, then none: once a count passes, every smaller one must. Two counts per
    // input, the larger one picked by its size, keep runs fast: every refused file throws an error
    // that records its call chain.
    bool passed_larger = !whole.has_value();
    for (const int page_count : {1 + int(size % 8), 0}) {
        Json counted;
        const std::optional<Kind> fault = parse_fault(bytes, page_count, &counted);
        fuzz::require((whole == Kind::NotJson) == (fault == Kind::NotJson),
                      "malformed JSON is malformed whatever the page count");
        if (passed_larger) fuzz::require(!fault.has_value(), "a smaller page count checks less");
        if (!fault) {
            passed_larger = true;
            use_like_a_loaded_file(counted, page_count);
        }
    }
    if (whole) return 0;

    const std::string text = comment_file_text(CommentStore(content));
    Json back;
    fuzz::require(!parse_fault(QByteArray(text.data(), qsizetype(text.size())), std::nullopt, &back),
                  "a written comment file reads back");
    fuzz::require(back == content, "a written comment file reads back as the same content");
    return 0;
}
