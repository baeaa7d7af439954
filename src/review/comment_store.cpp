#include "review/comment_store.h"

namespace tallimar {

namespace {

double number_or_zero(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString text_or_empty(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

CommentStore CommentStore::with_empty_pages(int page_count) {
    CommentStore store;
    for (int i = 0; i < page_count; ++i) store.data_[page_key(i)] = Json::object();
    return store;
}

std::string CommentStore::page_key(int page_index) { return std::to_string(page_index); }

const Json* CommentStore::page(int page_index) const {
    const auto it = data_.find(page_key(page_index));
    return it == data_.end() ? nullptr : &*it;
}

double CommentStore::norm_x(const Json& record) { return number_or_zero(record, "norm_x"); }
double CommentStore::norm_y(const Json& record) { return number_or_zero(record, "norm_y"); }
QString CommentStore::internal(const Json& record) { return text_or_empty(record, "internal"); }
QString CommentStore::response(const Json& record) { return text_or_empty(record, "response"); }

}  // namespace tallimar
