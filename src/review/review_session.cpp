#include "review/review_session.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "review/carried_point.h"
#include "review/point_author.h"
#include "review/point_key.h"
#include "review/point_thread.h"

namespace tallimar {

namespace {

// A key's entry in an insertion-ordered object: where it stands and what it holds, or no value when
// the object lacks the key.
struct Entry {
    std::size_t position = 0;
    std::optional<Json> value;
};

Entry entry_of(const Json& object, const std::string& key) {
    const auto& items = object.get_ref<const Json::object_t&>();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == key; });
    if (it == items.end()) return {items.size(), std::nullopt};
    return {std::size_t(it - items.begin()), it->second};
}

// Gives the key the entry: erased when the entry has no value, set in place when the key is there,
// otherwise inserted at the entry's position.
void put(Json& object, const std::string& key, const Entry& entry) {
    auto& items = object.get_ref<Json::object_t&>();
    const auto it = items.find(key);
    if (!entry.value) {
        if (it != items.end()) items.erase(it);
        return;
    }
    if (it != items.end()) {
        it->second = *entry.value;
        return;
    }
    // The keys of the object's items are const, so no item can be shifted to make room: the items are
    // moved into a new object with the entry in its place. That costs one pass over a page's points,
    // or over the pages when a change had to add its page.
    Json::object_t placed;
    placed.reserve(items.size() + 1);
    const std::size_t at = std::min(entry.position, items.size());
    std::size_t i = 0;
    for (auto& item : items) {
        if (i++ == at) placed.emplace_back(key, *entry.value);
        placed.emplace_back(item.first, std::move(item.second));
    }
    if (at == items.size()) placed.emplace_back(key, *entry.value);
    items.swap(placed);
}

// Where a point stands in the store now, found by its key: its page, its id and its record.
struct Found {
    int page_index = -1;
    std::string id;
    const Json* record = nullptr;
};

Found find_by_key(const CommentStore& store, const std::string& key) {
    if (key.empty()) return {};
    for (const auto& [page_key, page] : store.json().items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            if (point_key_text(record) != key) continue;
            bool number = !page_key.empty();
            for (const char c : page_key) number = number && c >= '0' && c <= '9';
            if (!number || page_key.size() > 9) continue;
            return {std::stoi(page_key), id, &record};
        }
    }
    return {};
}

// Whether two states of a point differ only in when and by whom it was last changed: a step taken
// back or done again stamps the state it restores, and the next step still knows it.
bool same_but_stamps(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object()) return a == b;
    Json a_bare = a, b_bare = b;
    for (Json* bare : {&a_bare, &b_bare}) {
        bare->erase(author_key::edited_by);
        bare->erase(author_key::edited_at);
    }
    return a_bare == b_bare;
}

}  // namespace

// One change of one point, kept as that point's entry in its page before and after the change. The
// page's own entry is kept too when the change gave the page its object (a page that the comment
// file did not list). So what a change holds does not grow with the store, and a long review's
// history stays small.
//
// The point is found again by its key, not by its id: a merge may have renumbered it, and a
// colleague's point may have taken its old id. A step whose point is no longer as the step left
// it (a colleague changed or deleted it since, or the step's point is gone) is passed over, with
// a word, and never applied to another point.
class ReviewSession::PointChange : public QUndoCommand {
public:
    // Notes the point as it is; the change is made after this, and after() notes its result.
    PointChange(ReviewSession& session, const QString& text, int page_index, std::string id)
        : QUndoCommand(text),
          session_(session),
          page_index_(page_index),
          page_key_(CommentStore::page_key(page_index)),
          id_(std::move(id)) {
        if (const Json* page = session_.store_.page(page_index_))
            point_before_ = entry_of(*page, id_);
        else
            page_before_ = entry_of(session_.store_.json(), page_key_);
    }

    void after() {
        if (page_before_) page_position_ = entry_of(session_.store_.json(), page_key_).position;
        if (const Json* page = session_.store_.page(page_index_)) point_after_ = entry_of(*page, id_);
        key_ = point_after_.value ? point_key_text(*point_after_.value) : std::string();
        if (key_.empty() && point_before_.value) key_ = point_key_text(*point_before_.value);
    }

    // A merge renumbered the point and made its response header follow: the step's states follow
    // too, so that the point is still as the step left it.
    void follow_renumbering(const std::string& key, const std::string& old_header,
                            const std::string& new_header) {
        if (key != key_) return;
        for (Entry* entry : {&point_before_, &point_after_}) {
            if (!entry->value || !entry->value->is_object()) continue;
            const auto it = entry->value->find("response");
            if (it == entry->value->end() || !it->is_string()) continue;
            const std::string response = it->get<std::string>();
            if (response.rfind(old_header, 0) == 0) *it = new_header + response.substr(old_header.size());
        }
    }

    // The steps of command and of the steps it holds follow the renumbering.
    static void follow_in(const QUndoCommand* command, const std::string& key, const std::string& old_header,
                          const std::string& new_header) {
        if (auto* change = dynamic_cast<const PointChange*>(command))
            const_cast<PointChange*>(change)->follow_renumbering(key, old_header, new_header);
        for (int i = 0; i < command->childCount(); ++i)
            follow_in(command->child(i), key, old_header, new_header);
    }

    void undo() override { apply(point_after_, point_before_, true); }

    void redo() override {
        // The change itself was made before it was recorded.
        if (first_) {
            first_ = false;
            return;
        }
        apply(point_before_, point_after_, false);
    }

private:
    // Takes the point from the state `from` to the state `to`, when it still is in `from`.
    void apply(const Entry& from, Entry& to, bool undoing) {
        // A step that changed no point (a deletion of a point that was not there) only made its page.
        const bool some_point = from.value || to.value;
        const Found now = some_point ? find_by_key(session_.store_, key_) : Found{};
        const bool as_left = !some_point    ? true
                             : key_.empty() ? false
                             : from.value   ? now.record && same_but_stamps(*now.record, *from.value)
                                            : !now.record;
        if (!as_left) return passed_over(now, undoing);
        // The state the step goes back or forth to is a change made now, by this reviewer: to a
        // colleague it is newer than what he holds, never an older copy of the file.
        if (to.value && to.value->is_object())
            stamp_edited(*to.value, who_of_session(), QDateTime::currentDateTimeUtc());
        if (!undoing && page_before_ && !session_.store_.page(page_index_))
            put(session_.store_.json(), page_key_, {page_position_, Json::object()});
        std::optional<std::pair<int, std::string>> restored;
        if (some_point && from.value) {
            Json* page = session_.store_.page(now.page_index);
            put(*page, now.id, {entry_of(*page, now.id).position, to.value});
            restored.emplace(now.page_index, now.id);
        } else if (Json* page = some_point ? session_.store_.page(page_index_) : nullptr) {
            // Back where it stood, under its own id unless another point has taken that since.
            const bool taken = page->contains(id_);
            const std::string id = taken ? session_.store_.next_point_id(page_index_).toStdString() : id_;
            put(*page, id, {taken ? page->size() : to.position, to.value});
            restored.emplace(page_index_, id);
        }
        if (undoing && page_before_) put(session_.store_.json(), page_key_, *page_before_);
        session_.store_.mark_unsaved();
        if (restored) emit session_.point_restored(restored->first, QString::fromStdString(restored->second));
        emit session_.store_replaced();
    }

    void passed_over(const Found& now, bool undoing) {
        const QString id = QString::fromStdString(now.record ? now.id : id_);
        QString why;
        if (key_.empty())
            why = QStringLiteral("it cannot be told apart from other points");
        else if (!now.record)
            why = QStringLiteral("it was deleted since");
        else if (const QString who = edited_by(*now.record); !who.isEmpty() && who != who_of_session())
            why = QStringLiteral("%1 changed it since").arg(who);
        else
            why = QStringLiteral("it was changed since");
        emit session_.history_step_passed_over(
            QStringLiteral("%1 passed over point %2: %3.").arg(undoing ? "Undo" : "Redo", id, why));
    }

    QString who_of_session() const { return session_.reviewer ? session_.reviewer() : QString(); }

    ReviewSession& session_;
    const int page_index_;
    const std::string page_key_;
    const std::string id_;
    std::string key_;
    Entry point_before_;
    Entry point_after_;
    // Set only when the page had no object before the change: its entry then, and its position after.
    std::optional<Entry> page_before_;
    std::size_t page_position_ = 0;
    bool first_ = true;
};

// Makes a change of one point on its page object (appended when the page has none) and keeps it in
// the history.
template <typename Change>
void ReviewSession::record_change(const QString& text, int page_index, const QString& id, Change change) {
    auto step = std::make_unique<PointChange>(*this, text, page_index, id.toStdString());
    change(store_.page_object(page_index));
    store_.mark_unsaved();
    step->after();
    history_.push(step.release());
}

namespace {

QString who_of(const ReviewSession& session) { return session.reviewer ? session.reviewer() : QString(); }

// The record as changed by the session's reviewer now.
void edited(const ReviewSession& session, Json& record) {
    stamp_edited(record, who_of(session), QDateTime::currentDateTimeUtc());
}

Json created(const ReviewSession& session, Json record) {
    record[point_key_name::key] = new_point_key().toStdString();
    stamp_created(record, who_of(session), QDateTime::currentDateTimeUtc());
    return record;
}

}  // namespace

ReviewSession::ReviewSession(QObject* parent) : QObject(parent) {
    history_.setUndoLimit(history_step_limit);
    connect(&history_, &QUndoStack::indexChanged, this, &ReviewSession::history_changed);
    connect(&history_, &QUndoStack::canUndoChanged, this, &ReviewSession::can_undo_changed);
    connect(&history_, &QUndoStack::canRedoChanged, this, &ReviewSession::can_redo_changed);
}

void ReviewSession::undo() { history_.undo(); }

void ReviewSession::redo() { history_.redo(); }

void ReviewSession::begin_step(const QString& text) { history_.beginMacro(text); }

void ReviewSession::end_step() { history_.endMacro(); }

void ReviewSession::ensure_page(int page_index) { store_.page_object(page_index); }

void ReviewSession::replace_store(CommentStore replacement) {
    store_ = std::move(replacement);
    // The history finds its points by key: every point has one from here on.
    give_point_keys(store_.json());
    history_.clear();
    emit store_replaced();
}

void ReviewSession::restore_points(const Json& points) {
    store_.replace_content(points);
    give_point_keys(store_.json());
    store_.mark_unsaved();
    emit store_replaced();
}

void ReviewSession::add_point(int page_index, const QString& id, const QString& internal,
                              const QString& response, double norm_x, double norm_y, PointKind kind) {
    record_change(QStringLiteral("Add point %1").arg(id), page_index, id, [&](Json& page) {
        page[id.toStdString()] =
            created(*this, with_kind(CommentStore::new_record(internal, response, norm_x, norm_y), kind));
    });
    emit point_added(page_index, id);
}

void ReviewSession::edit_point(int page_index, const QString& id, const QString& internal,
                               const QString& response, double norm_x, double norm_y) {
    record_change(QStringLiteral("Edit point %1").arg(id), page_index, id, [&](Json& page) {
        const std::string key = id.toStdString();
        if (page.contains(key)) {
            const bool response_changed = CommentStore::response(page[key]) != response;
            CommentStore::update_record(page[key], internal, response, norm_x, norm_y);
            edited(*this, page[key]);
            // What we answer after the customer's reply is the next round's response.
            if (response_changed)
                note_response_change(page[key], response, who_of(*this), QDateTime::currentDateTimeUtc());
        } else {
            page[key] = created(*this, CommentStore::new_record(internal, response, norm_x, norm_y));
        }
    });
    emit point_changed(page_index, id);
}

void ReviewSession::remove_point(int page_index, const QString& id) {
    record_change(QStringLiteral("Delete point %1").arg(id), page_index, id,
                  [&](Json& page) { page.erase(id.toStdString()); });
    emit point_removed(page_index, id);
}

void ReviewSession::move_point(int page_index, const QString& id, double norm_x, double norm_y) {
    const Json* page = store_.page(page_index);
    const std::string key = id.toStdString();
    if (!page || !page->contains(key) || !page->at(key).is_object()) return;
    record_change(QStringLiteral("Move point %1").arg(id), page_index, id, [&](Json& points) {
        Json& record = points[key];
        record["norm_x"] = norm_x;
        record["norm_y"] = norm_y;
        edited(*this, record);
    });
    emit point_moved(page_index, id);
}

QString ReviewSession::place_point(int page_index, const QString& id, int to_page, double norm_x,
                                   double norm_y) {
    const Json* page = store_.page(page_index);
    const std::string key = id.toStdString();
    if (!page || !page->contains(key) || !page->at(key).is_object()) return QString();
    Json record = page->at(key);
    record["norm_x"] = norm_x;
    record["norm_y"] = norm_y;
    record[carry_key::state] = carry_state_text(CarryState::PlacedByHand).toStdString();
    edited(*this, record);
    const QString text = QStringLiteral("Place point %1").arg(id);
    if (to_page == page_index) {
        record_change(text, page_index, id, [&](Json& points) { points[key] = std::move(record); });
        emit point_moved(page_index, id);    // its dot
        emit point_changed(page_index, id);  // its state
        return id;
    }
    const QString new_id = store_.next_point_id(to_page);
    history_.beginMacro(text);
    record_change(text, page_index, id, [&](Json& points) { points.erase(key); });
    record_change(text, to_page, new_id,
                  [&](Json& points) { points[new_id.toStdString()] = std::move(record); });
    history_.endMacro();
    emit point_removed(page_index, id);
    emit point_added(to_page, new_id);
    return new_id;
}

namespace {

// The record as the change leaves it, or null when the change leaves it as it is.
std::optional<Json> with_status(const Json& record, const ReviewSession::StatusChange& change) {
    if (!record.is_object()) return std::nullopt;
    const bool same_status = point_status(record) == change.status &&
                             (record.contains(status_key::status) || change.status == PointStatus::Open);
    const bool same_reply = !change.reply || customer_reply(record) == *change.reply;
    if (same_status && same_reply) return std::nullopt;
    Json changed = record;
    changed[status_key::status] = status_text(change.status).toStdString();
    if (change.reply) changed[status_key::customer_reply] = change.reply->toStdString();
    changed[status_key::date] = change.date.toString(Qt::ISODate).toStdString();
    // A new answer of the customer opens a round of the point's thread.
    if (!same_reply && !change.reply->trimmed().isEmpty())
        add_customer_reply(changed, change.status, *change.reply, QDateTime::currentDateTimeUtc());
    return changed;
}

const Json* record_of(const CommentStore& store, int page_index, const QString& id) {
    const Json* page = store.page(page_index);
    const std::string key = id.toStdString();
    return page && page->contains(key) ? &page->at(key) : nullptr;
}

}  // namespace

bool ReviewSession::set_status(const StatusChange& change) {
    const Json* record = record_of(store_, change.page_index, change.id);
    if (!record) return false;
    std::optional<Json> changed = with_status(*record, change);
    if (!changed) return false;
    edited(*this, *changed);
    record_change(QStringLiteral("Set point %1 to %2").arg(change.id, status_text(change.status)),
                  change.page_index, change.id,
                  [&](Json& points) { points[change.id.toStdString()] = std::move(*changed); });
    emit point_status_changed(change.page_index, change.id);
    return true;
}

int ReviewSession::set_statuses(const std::vector<StatusChange>& changes, const QString& text) {
    int changed_points = 0;
    for (const StatusChange& change : changes) {
        const Json* record = record_of(store_, change.page_index, change.id);
        if (!record) continue;
        std::optional<Json> changed = with_status(*record, change);
        if (!changed) continue;
        edited(*this, *changed);
        if (changed_points++ == 0) history_.beginMacro(text);
        record_change(text, change.page_index, change.id,
                      [&](Json& points) { points[change.id.toStdString()] = std::move(*changed); });
    }
    if (changed_points > 0) {
        history_.endMacro();
        emit store_replaced();
    }
    return changed_points;
}

int ReviewSession::set_kinds(const std::vector<KindChange>& changes, const QString& text) {
    int changed_points = 0;
    const KindChange* changed_one = nullptr;
    for (const KindChange& change : changes) {
        const Json* record = record_of(store_, change.page_index, change.id);
        if (!record || !record->is_object() || point_kind(*record) == change.kind) continue;
        changed_one = &change;
        Json changed = with_kind(*record, change.kind);
        edited(*this, changed);
        if (changed_points++ == 0) history_.beginMacro(text);
        record_change(text, change.page_index, change.id,
                      [&](Json& points) { points[change.id.toStdString()] = std::move(changed); });
    }
    if (changed_points > 0) {
        history_.endMacro();
        if (changed_points == 1)
            emit point_changed(changed_one->page_index, changed_one->id);
        else
            emit store_replaced();
    }
    return changed_points;
}

void ReviewSession::follow_renumbering(const QString& key, const QString& old_header,
                                       const QString& new_header) {
    const std::string k = key.toStdString(), from = old_header.toStdString(), to = new_header.toStdString();
    for (int i = 0; i < history_.count(); ++i) PointChange::follow_in(history_.command(i), k, from, to);
}

void ReviewSession::set_save_state(SaveState state) {
    save_state = std::move(state);
    emit save_state_changed();
}

QByteArray ReviewSession::comment_file_bytes() { return tallimar::comment_file_bytes(store_); }

void ReviewSession::write_comment_file(const QString& path, const QByteArray& bytes) {
    tallimar::write_comment_file(store_, path, bytes);
}

std::optional<Refusal> ReviewSession::refusal_to_replace(const QString& path, const QString& shown_from) {
    return tallimar::refusal_to_replace(store_, path, shown_from);
}

}  // namespace tallimar
