#include "review/review_session.h"

namespace tallimar {

void ReviewSession::replace_store(CommentStore replacement) {
    store = std::move(replacement);
    emit store_replaced();
}

void ReviewSession::add_point(int page_index, const QString& id, const QString& internal,
                              const QString& response, double norm_x, double norm_y) {
    store.page_object(page_index)[id.toStdString()] =
        CommentStore::new_record(internal, response, norm_x, norm_y);
    store.mark_unsaved();
    emit point_added(page_index, id);
}

void ReviewSession::edit_point(int page_index, const QString& id, const QString& internal,
                               const QString& response, double norm_x, double norm_y) {
    Json& page = store.page_object(page_index);
    const std::string key = id.toStdString();
    if (page.contains(key))
        CommentStore::update_record(page[key], internal, response, norm_x, norm_y);
    else
        page[key] = CommentStore::new_record(internal, response, norm_x, norm_y);
    store.mark_unsaved();
    emit point_changed(page_index, id);
}

void ReviewSession::remove_point(int page_index, const QString& id) {
    store.page_object(page_index).erase(id.toStdString());
    store.mark_unsaved();
    emit point_removed(page_index, id);
}

void ReviewSession::set_save_state(SaveState state) {
    save_state = std::move(state);
    emit save_state_changed();
}

}  // namespace tallimar
