#include "review/comment_saving.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/debug_log.h"
#include "files/checked_file.h"
#include "review/customer_response.h"
#include "review/deleted_points.h"
#include "review/point_author.h"
#include "review/point_key.h"
#include "review/review_session.h"
#include "review/saving_lock.h"

namespace tallimar {

namespace {

// A merge whose file changed again while the user answered is made again, this many times at most.
constexpr int merge_rounds = 3;

const Json* record_in(const Json& store, const std::string& page_key, const std::string& id) {
    const auto page = store.find(page_key);
    if (page == store.end() || !page->is_object()) return nullptr;
    const auto record = page->find(id);
    return record == page->end() ? nullptr : &*record;
}

// Who made the record's last change, as the record says.
QString author_of(const Json* record) {
    if (!record) return QString();
    const QString edited = edited_by(*record);
    return edited.isEmpty() ? created_by(*record) : edited;
}

QString colleague_or_someone(const QString& name) {
    return name.isEmpty() ? QStringLiteral("someone else") : name;
}

QString points_word(std::size_t count) {
    return count == 1 ? QStringLiteral("point") : QStringLiteral("points");
}

// Whether theirs looks like another file put in place of this one (another document's points)
// rather than this file as a colleague saved it or an older copy of it: it holds none of base's
// points, by key, and base has some. Merged, it would mix two documents; the user is asked instead.
bool looks_unrelated(const Json& base, const Json& theirs) {
    const auto base_places = point_places(base);
    if (base_places.empty()) return false;
    const auto theirs_places = point_places(theirs);
    if (theirs_places.empty()) return false;
    for (const auto& [key, place] : base_places)
        if (theirs_places.contains(key)) return false;
    return true;
}

// Notes the points that this window deleted since it last saw the file (in base or theirs, not in
// what it writes) in the record beside the file, and takes out of it the points it writes again
// (an undone deletion). A record that cannot be read is left alone: its points are then kept by
// colleagues, never deleted.
void record_deletions(const QString& path, const Json* base, const Json* theirs, const Json& written,
                      const QString& reviewer) {
    DeletedPoints deleted;
    try {
        deleted = read_deleted_points(path);
    } catch (const std::exception& error) {
        DebugLog::write(LogLevel::Warning,
                        QStringLiteral("The deletions beside %1 cannot be read: %2").arg(path, error.what()));
        return;
    }
    // The keys written are gathered only when they are asked about: a save after one change finds
    // every other point of base unchanged where it stood.
    std::optional<std::unordered_set<std::string>> now;
    const auto written_keys = [&]() -> const std::unordered_set<std::string>& {
        if (!now) {
            now.emplace();
            for (auto& [key, place] : point_places(written)) now->insert(key);
        }
        return *now;
    };
    bool changed = false;
    for (auto it = deleted.begin(); it != deleted.end();) {
        if (written_keys().contains(it->first)) {
            it = deleted.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    const QString at = author_time_text(QDateTime::currentDateTimeUtc());
    std::unordered_map<std::string_view, const Json*> written_pages;
    if (written.is_object())
        for (const auto& [page_key, page] : written.items())
            if (page.is_object()) written_pages.emplace(page_key, &page);
    for (const Json* before : {base, theirs}) {
        if (!before || !before->is_object()) continue;
        for (const auto& [page_key, page] : before->items()) {
            if (!page.is_object()) continue;
            const auto written_page = written_pages.find(page_key);
            for (const auto& [id, record] : page.items()) {
                if (!record.is_object()) continue;
                // The same record under the same page and id is written again, by the same key.
                if (written_page != written_pages.end()) {
                    const auto same = written_page->second->find(id);
                    if (same != written_page->second->end() && *same == record) continue;
                }
                std::string key = point_key_text(record);
                if (key.empty()) key = derived_point_key(page_key, id, record).toStdString();
                if (written_keys().contains(key) || deleted.contains(key)) continue;
                deleted[key] = {page_key, id, reviewer, at};
                changed = true;
            }
        }
    }
    if (changed) write_deleted_points(path, deleted);
}

// Writes the session's store, the deletions first; nothing at all when the file would be too large
// to be read again.
void write_points(ReviewSession& session, const QString& path, const Json* theirs, const QString& reviewer) {
    const QByteArray bytes = session.comment_file_bytes();
    const FileStamp* known = session.store().remembered_file(path);
    record_deletions(path, known && known->content ? known->content.get() : nullptr, theirs,
                     session.store().json(), reviewer);
    session.write_comment_file(path, bytes);
}

SaveOutcome failed(const std::exception& error, const QString& shown_from) {
    SaveOutcome outcome;
    outcome.kind = SaveOutcome::Kind::Failed;
    outcome.message = error_text_in(error, shown_from);
    return outcome;
}

SaveOutcome refused(Refusal refusal) {
    SaveOutcome outcome;
    outcome.kind = SaveOutcome::Kind::Refused;
    outcome.message = refusal.message;
    outcome.refusal = std::move(refusal);
    return outcome;
}

SaveOutcome of_kind(SaveOutcome::Kind kind) {
    SaveOutcome outcome;
    outcome.kind = kind;
    return outcome;
}

// Merges the file, changed on disk since this store last read or wrote it, with the points here,
// and writes the result. Nothing when no merge can be made (the store never read the file, or it
// is another file), the store then as it was. Runs with the save lock held in lock.
std::optional<SaveOutcome> merge_with_disk(ReviewSession& session, const SaveRequest& request,
                                           const ConflictResolver& resolve, std::optional<SavingLock>& lock) {
    const QString& path = request.path;
    const FileStamp* known = session.store().remembered_file(path);
    if (!(known && known->content) && !request.started_without_file) return std::nullopt;
    Json base = known && known->content ? *known->content : Json::object();
    Json mine = session.store().json();
    for (int round = 0; round < merge_rounds; ++round) {
        FileStamp stamp;
        Json theirs;
        DeletedPoints deleted;
        try {
            theirs = read_comment_file(path, request.page_count, &stamp);
            deleted = read_deleted_points(path);
        } catch (const FileRefusal& refusal) {
            return refused({Refusal::Kind::UnsafeFile, refusal.message_in(request.shown_from)});
        } catch (const std::exception& error) {
            DebugLog::write(
                LogLevel::Warning,
                QStringLiteral("The changed comment file could not be read yet: %1").arg(error.what()));
            SaveOutcome outcome = of_kind(SaveOutcome::Kind::Unreadable);
            outcome.message = error_text_in(error, request.shown_from);
            return outcome;
        }
        if (looks_unrelated(base, theirs)) return std::nullopt;
        MergeOutcome outcome = merge_comment_stores(base, theirs, mine, request.document_file_name, deleted,
                                                    [&session](const std::string& key, const Json& record) {
                                                        return session.store().is_superseded(key, record);
                                                    });
        if (!outcome.conflicts.empty()) {
            // Nobody waits for this window's lock while the user thinks.
            lock.reset();
            for (const MergeConflict& conflict : outcome.conflicts) {
                Json kept = resolve ? resolve(conflict, colleague_or_someone(author_of(&conflict.theirs)))
                                    : resolved_record(conflict, MergeSide::Mine);
                stamp_edited(kept, request.reviewer, QDateTime::currentDateTimeUtc());
                outcome.merged[conflict.page_key][conflict.id] = std::move(kept);
            }
            lock.emplace(path);
            if (lock->taken_by_another()) return of_kind(SaveOutcome::Kind::Busy);
            // What was answered stands against what the file held then; a change since is merged again.
            FileStamp now;
            try {
                read_comment_file(path, request.page_count, &now);
            } catch (const std::exception&) {
                now = {};
            }
            if (now.size != stamp.size || now.content_hash != stamp.content_hash) {
                base = std::move(theirs);
                mine = std::move(outcome.merged);
                continue;
            }
        }
        Json keyed_theirs = theirs;
        give_point_keys(keyed_theirs);
        give_point_keys(outcome.merged);
        const bool same_as_file = outcome.merged == keyed_theirs && outcome.merged == theirs;
        // A reader changes nothing, so what they hold is the file's.
        if (request.read_only && !(outcome.merged == keyed_theirs)) return std::nullopt;
        SaveOutcome result;
        result.merged = true;
        result.note = merge_note(outcome, base, theirs, QFileInfo(path).fileName(), request.reviewer);
        session.remember_file(path, std::move(stamp));
        session.restore_points(outcome.merged);
        for (const Renumbered& moved : outcome.renumbered) {
            const Json* record = record_in(outcome.merged, moved.page_key, moved.new_id);
            const int page_number = std::stoi(moved.page_key) + 1;
            if (record)
                session.follow_renumbering(point_key(*record),
                                           response_header(request.document_file_name, page_number,
                                                           QString::fromStdString(moved.old_id)),
                                           response_header(request.document_file_name, page_number,
                                                           QString::fromStdString(moved.new_id)));
        }
        if (same_as_file || request.read_only) {
            session.mark_saved();
            return result;
        }
        try {
            write_points(session, path, &theirs, request.reviewer);
        } catch (const std::exception& error) {
            SaveOutcome failure = failed(error, request.shown_from);
            failure.note = result.note;
            return failure;
        }
        return result;
    }
    return std::nullopt;
}

}  // namespace

SaveOutcome save_points(ReviewSession& session, const SaveRequest& request, const ConflictResolver& resolve) {
    const QString& path = request.path;
    if (std::optional<Refusal> unsafe = unsafe_file_refusal(path, request.shown_from))
        return refused(*unsafe);
    // Nothing is written for a reader; what they were refused was said when they tried.
    if (request.read_only) {
        // A reader still takes in what colleagues save; it touches nothing when nothing changed.
        const std::optional<Refusal> refusal = session.refusal_to_replace(path, request.shown_from);
        if (!refusal || refusal->kind != Refusal::Kind::ChangedOnDisk)
            return of_kind(SaveOutcome::Kind::ReadOnly);
        std::optional<SavingLock> lock(std::in_place, path);
        if (!lock->taken_by_another()) {
            if (std::optional<SaveOutcome> merged = merge_with_disk(session, request, resolve, lock)) {
                if (merged->kind == SaveOutcome::Kind::Saved) merged->kind = SaveOutcome::Kind::ReadOnly;
                return *merged;
            }
        }
        return of_kind(SaveOutcome::Kind::ReadOnly);
    }
    try {
        // No other program reads, merges or writes the file between the look at it and the write.
        std::optional<SavingLock> lock(std::in_place, path);
        if (lock->taken_by_another()) return of_kind(SaveOutcome::Kind::Busy);
        if (request.mode != SaveMode::Replace) {
            const std::optional<Refusal> refusal = session.refusal_to_replace(path, request.shown_from);
            // A colleague saved since: their points and these are merged, point by point.
            if (refusal && (refusal->kind == Refusal::Kind::ChangedOnDisk ||
                            (refusal->kind == Refusal::Kind::NotLoaded && request.started_without_file))) {
                if (std::optional<SaveOutcome> merged = merge_with_disk(session, request, resolve, lock))
                    return *merged;
            }
            if (refusal && !(refusal->kind == Refusal::Kind::Vanished && request.mode == SaveMode::MakeAgain))
                return refused(*refusal);
        }
        write_points(session, path, nullptr, request.reviewer);
    } catch (const std::exception& error) {
        return failed(error, request.shown_from);
    }
    return of_kind(SaveOutcome::Kind::Saved);
}

QString merge_note(const MergeOutcome& outcome, const Json& base, const Json& theirs,
                   const QString& file_name, const QString& reviewer) {
    QStringList lines;
    const std::size_t lost = outcome.missing_kept.size() + outcome.older_kept.size();
    if (lost > 0) {
        QString line = QStringLiteral("%1 was replaced by an older copy: ").arg(file_name);
        QStringList parts;
        if (!outcome.missing_kept.empty())
            parts << QStringLiteral("%1 %2 were missing and are kept")
                         .arg(outcome.missing_kept.size())
                         .arg(points_word(outcome.missing_kept.size()));
        if (!outcome.older_kept.empty())
            parts << QStringLiteral("%1 %2 held older texts and keep the ones shown here")
                         .arg(outcome.older_kept.size())
                         .arg(points_word(outcome.older_kept.size()));
        if (!outcome.deleted_left_out.empty())
            parts << (outcome.deleted_left_out.size() == 1 ? QStringLiteral("1 deleted point stays deleted")
                                                           : QStringLiteral("%1 deleted points stay deleted")
                                                                 .arg(outcome.deleted_left_out.size()));
        lines << line + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    if (!outcome.incoming.empty()) {
        QStringList names;
        QStringList yours;
        for (const PointRef& ref : outcome.incoming) {
            const Json* now = record_in(outcome.merged, ref.page_key, ref.id);
            const QString name = author_of(now);
            if (!name.isEmpty() && !names.contains(name)) names << name;
            // A point this window's reviewer changed last, whose texts a colleague replaced.
            for (const auto& [key, place] : point_places(base)) {
                if (!now || point_key_text(*now) != key) continue;
                const Json* before = record_in(base, place.page_key, place.id);
                if (before && !reviewer.isEmpty() && author_of(before) == reviewer && name != reviewer &&
                    (CommentStore::internal(*before) != CommentStore::internal(*now) ||
                     CommentStore::response(*before) != CommentStore::response(*now)))
                    yours << QStringLiteral("%1 replaced your texts of point %2.")
                                 .arg(colleague_or_someone(name), QString::fromStdString(ref.id));
                break;
            }
        }
        const std::size_t count = outcome.incoming.size();
        const QString from =
            names.isEmpty() ? QStringLiteral("the comment file") : names.join(QStringLiteral(", "));
        lines << QStringLiteral("%1 %2 from %3 merged.").arg(count).arg(points_word(count), from);
        lines << yours;
    }
    if (!outcome.deleted.empty()) {
        QStringList ids;
        QString who;
        for (const MergedDeletion& gone : outcome.deleted) {
            ids << QString::fromStdString(gone.id);
            if (who.isEmpty()) who = gone.by;
        }
        lines << QStringLiteral("%1 deleted %2 %3.")
                     .arg(colleague_or_someone(who), points_word(ids.size()), ids.join(QStringLiteral(", ")));
    }
    for (const Renumbered& moved : outcome.renumbered) {
        const QString old_id = QString::fromStdString(moved.old_id);
        const QString new_id = QString::fromStdString(moved.new_id);
        if (moved.was_mine) {
            const QString who =
                colleague_or_someone(author_of(record_in(theirs, moved.page_key, moved.old_id)));
            lines << QStringLiteral("Your point %1 is now %2: %3 added %1.").arg(old_id, new_id, who);
        } else {
            const QString who = author_of(record_in(outcome.merged, moved.page_key, moved.new_id));
            lines << QStringLiteral("%1 point %2 is now %3: yours was made first.")
                         .arg(who.isEmpty() ? QStringLiteral("The other") : who + QStringLiteral("'s"),
                              old_id, new_id);
        }
    }
    for (const PointRef& kept : outcome.kept_over_delete)
        lines << QStringLiteral("Point %1 was deleted on one side and changed on the other: it is kept.")
                     .arg(QString::fromStdString(kept.id));
    return lines.join(u' ');
}

}  // namespace tallimar
