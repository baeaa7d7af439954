// Merging what a colleague saved to the comment file with the points of this window, point by
// point, so that two reviewers of one document never have to choose between their files.
#include <QFileInfo>
#include <QTimer>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "review/comment_file.h"
#include "review/merge_dialog.h"
#include "review/point_author.h"
#include "review/point_merge.h"
#include "review/review_commands.h"
#include "review/saving_lock.h"

namespace tallimar {

namespace {

// How often a comment file that another computer is seen replacing half done is read again, and
// how long after.
constexpr int unreadable_read_attempts = 3;
constexpr int unreadable_read_delay_ms = 1000;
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

// What the bar says of a merge: what came in, what was renumbered, what was kept over a deletion.
QString merge_note(const MergeOutcome& outcome, const Json& theirs) {
    QStringList lines;
    if (!outcome.incoming.empty()) {
        QStringList names;
        for (const PointRef& ref : outcome.incoming) {
            const QString name = author_of(record_in(outcome.merged, ref.page_key, ref.id));
            if (!name.isEmpty() && !names.contains(name)) names << name;
        }
        const int count = int(outcome.incoming.size());
        QString from =
            names.isEmpty() ? QStringLiteral("the comment file") : names.join(QStringLiteral(", "));
        lines << QStringLiteral("%1 %2 from %3 merged.")
                     .arg(count)
                     .arg(count == 1 ? QStringLiteral("point") : QStringLiteral("points"), from);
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

// Whether theirs looks like another file put in place of this one (an old copy, another document's
// points) rather than this file as a colleague saved it: it leaves none of base's points as they
// were and lacks some of them. Merged, it would delete this window's points; the user is asked instead.
bool looks_unrelated(const Json& base, const Json& theirs) {
    bool some_point = false;
    bool some_missing = false;
    for (const auto& [page_key, page] : base.items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            some_point = true;
            const Json* now = record_in(theirs, page_key, id);
            if (!now) {
                some_missing = true;
            } else if (*now == record) {
                return false;
            }
        }
    }
    return some_point && some_missing;
}

}  // namespace

bool ReviewCommands::merge_with_disk(const QString& path) {
    const FileStamp* known = session_.store.remembered_file(path);
    // A file that was not there when the document opened held no points then.
    if (!(known && known->content) && !started_without_file_) return false;
    Json base = known && known->content ? *known->content : Json::object();
    Json mine = session_.store.json();
    const QString file_name = QFileInfo(target().document_path).fileName();
    busy_ = true;
    const auto done = qScopeGuard([this] { busy_ = false; });
    for (int round = 0; round < merge_rounds; ++round) {
        std::optional<SavingLock> lock(std::in_place, path);
        FileStamp stamp;
        Json theirs;
        try {
            theirs = read_comment_file(path, target().page_count, &stamp);
        } catch (const std::exception& error) {
            if (++unreadable_reads_ > unreadable_read_attempts) return false;
            DebugLog::write(
                LogLevel::Warning,
                QStringLiteral("The changed comment file could not be read yet: %1").arg(error.what()));
            QTimer::singleShot(unreadable_read_delay_ms, this,
                               [this] { run_guarded([this] { auto_save_comments(); }); });
            return true;
        }
        unreadable_reads_ = 0;
        if (looks_unrelated(base, theirs)) return false;
        MergeOutcome outcome = merge_comment_stores(base, theirs, mine, file_name);
        if (!outcome.conflicts.empty()) {
            // Nobody waits for this window's lock while the user thinks.
            lock.reset();
            for (const MergeConflict& conflict : outcome.conflicts) {
                Json kept =
                    ask_merge_conflict(parent_, conflict, colleague_or_someone(author_of(&conflict.theirs)));
                stamp_edited(kept, target().reviewer, QDateTime::currentDateTimeUtc());
                outcome.merged[conflict.page_key][conflict.id] = std::move(kept);
            }
            lock.emplace(path);
            // What was answered stands against what the file held then; a change since is merged again.
            FileStamp now;
            try {
                read_comment_file(path, target().page_count, &now);
            } catch (const std::exception&) {
                now = {};
            }
            if (now.size != stamp.size || now.content_hash != stamp.content_hash) {
                base = std::move(theirs);
                mine = std::move(outcome.merged);
                continue;
            }
        }
        const bool same_as_file = outcome.merged == theirs;
        // A reader changes nothing, so what they hold is the file's.
        if (read_only() && !same_as_file) return false;
        const QString note = merge_note(outcome, theirs);
        session_.store.remember_file(path, std::move(stamp));
        session_.restore_points(outcome.merged);
        if (same_as_file)
            session_.store.mark_saved();
        else
            write_comment_file(session_.store, path);
        lock.reset();
        set_save_state({SaveState::Kind::Saved, path, QString(), QTime::currentTime()});
        if (!note.isEmpty()) emit notice(note);
        return true;
    }
    return false;
}

}  // namespace tallimar
