#include "review/review_session.h"

namespace tallimar {

namespace {

// One change of the points, kept as the whole content before and after it: a store is small, and a
// whole copy gives back exactly what was there, key order and odd values included.
class PointsChange : public QUndoCommand {
public:
    PointsChange(ReviewSession& session, const QString& text, Json before)
        : QUndoCommand(text), session_(session), before_(std::move(before)), after_(session.store.json()) {}

    void undo() override { session_.restore_points(before_); }
    void redo() override {
        // The change itself was made before it was recorded.
        if (first_) {
            first_ = false;
            return;
        }
        session_.restore_points(after_);
    }

private:
    ReviewSession& session_;
    const Json before_;
    const Json after_;
    bool first_ = true;
};

}  // namespace

void ReviewSession::replace_store(CommentStore replacement) {
    store = std::move(replacement);
    history.clear();
    emit store_replaced();
}

void ReviewSession::restore_points(const Json& points) {
    store.replace_content(points);
    store.mark_unsaved();
    emit store_replaced();
}

void ReviewSession::add_point(int page_index, const QString& id, const QString& internal,
                              const QString& response, double norm_x, double norm_y) {
    Json before = store.json();
    store.page_object(page_index)[id.toStdString()] =
        CommentStore::new_record(internal, response, norm_x, norm_y);
    store.mark_unsaved();
    history.push(new PointsChange(*this, QStringLiteral("Add point %1").arg(id), std::move(before)));
    emit point_added(page_index, id);
}

void ReviewSession::edit_point(int page_index, const QString& id, const QString& internal,
                               const QString& response, double norm_x, double norm_y) {
    Json before = store.json();
    Json& page = store.page_object(page_index);
    const std::string key = id.toStdString();
    if (page.contains(key))
        CommentStore::update_record(page[key], internal, response, norm_x, norm_y);
    else
        page[key] = CommentStore::new_record(internal, response, norm_x, norm_y);
    store.mark_unsaved();
    history.push(new PointsChange(*this, QStringLiteral("Edit point %1").arg(id), std::move(before)));
    emit point_changed(page_index, id);
}

void ReviewSession::remove_point(int page_index, const QString& id) {
    Json before = store.json();
    store.page_object(page_index).erase(id.toStdString());
    store.mark_unsaved();
    history.push(new PointsChange(*this, QStringLiteral("Delete point %1").arg(id), std::move(before)));
    emit point_removed(page_index, id);
}

void ReviewSession::move_point(int page_index, const QString& id, double norm_x, double norm_y) {
    Json* page = store.page(page_index);
    const std::string key = id.toStdString();
    if (!page || !page->contains(key) || !(*page)[key].is_object()) return;
    Json before = store.json();
    Json& record = (*page)[key];
    record["norm_x"] = norm_x;
    record["norm_y"] = norm_y;
    store.mark_unsaved();
    history.push(new PointsChange(*this, QStringLiteral("Move point %1").arg(id), std::move(before)));
    emit point_moved(page_index, id);
}

void ReviewSession::set_save_state(SaveState state) {
    save_state = std::move(state);
    emit save_state_changed();
}

}  // namespace tallimar
