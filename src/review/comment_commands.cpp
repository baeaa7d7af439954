// The comment file commands and what a click on a page does to the points.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <optional>
#include <vector>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "files/checked_file.h"
#include "files/status_output.h"
#include "review/comment_file.h"
#include "review/merge_dialog.h"
#include "review/naming.h"
#include "review/point_key.h"
#include "review/review_commands.h"

namespace tallimar {

ReviewCommands::ReviewCommands(std::function<ReviewTarget()> target, QWidget* dialog_parent)
    : QObject(dialog_parent), target_(std::move(target)), parent_(dialog_parent) {
    // Asked anew on each call, so the session gets the reviewer's name of the moment and not the
    // one at construction.
    session_.reviewer = [this] { return target_().reviewer; };
    connect(&session_, &ReviewSession::history_step_passed_over, this, &ReviewCommands::notice);
}

// Drops what belonged to the document before: its points, a placement still waiting for a click,
// the chosen comment file and the count of failed reads. The kinds in next_kind_ stay, since they
// are kept by document path.
void ReviewCommands::start_document(int page_count) {
    release_presence();
    read_only_ = false;
    started_without_file_ = false;
    unreadable_reads_ = 0;
    session_.replace_store(CommentStore::with_empty_pages(page_count));
    placing_.reset();
    chosen_comment_file_.clear();
    comment_file_from_list_ = false;
    set_save_state({});
}

// The flag records that the list set this path, so that leave_list_comment_file can tell it from
// one chosen another way.
void ReviewCommands::use_list_comment_file(const QString& path) {
    chosen_comment_file_ = path;
    comment_file_from_list_ = true;
}

// Does nothing to a file that was not set by the list; that choice outlasts leaving the list.
void ReviewCommands::leave_list_comment_file() {
    if (!comment_file_from_list_) return;
    chosen_comment_file_.clear();
    comment_file_from_list_ = false;
}

namespace {

// How soon a save that found the save lock taken, or the changed file half written, is tried again.
constexpr std::chrono::milliseconds save_retry_interval{1000};
// How many times in a row a changed comment file that cannot be read is read again before the bar
// says so: another computer seen replacing it half done.
constexpr int unreadable_read_attempts = 3;

// Spaces and line ends alone count as no text: such a new point is not stored, and an edited one
// is removed.
bool is_blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

// Empty without a document. Each call sets review_folder_error_ afresh, so an earlier error goes
// away once the folder can be made.
QString ReviewCommands::get_save_directory_and_name(const QString& extension) {
    if (!has_document()) return QString();
    const QString base = base_folder(target().project_folder, target().document_path);
    const ReviewFolder folder = ensure_review_folder(base);
    review_folder_error_ = folder.error;
    if (!folder.error.isEmpty())
        print_status(QStringLiteral("Could not create the directory: %1").arg(folder.error));
    // The name in the review folder even when that could not be made: the base folder itself is
    // never taken for a file, and saving there then fails with a reason the window shows.
    return review_file_path(base, target().document_path, target().internal_ref, extension);
}

void ReviewCommands::save_comments() { save_comments_through_dialog(); }

// Called after changes to the points and by both timers. Without a document it does nothing, so a
// timer that fires late does no harm.
void ReviewCommands::auto_save_comments() {
    if (has_document()) write_comment_file_now(WriteMode::Automatic);
}

// One save from start to end: it finds the path, holds back while the user still has something to
// answer, then hands the outcome of save_through_path to show_save_outcome. A save held back by an
// open dialog is only noted in save_pending_.
void ReviewCommands::write_comment_file_now(WriteMode mode) {
    const QString path = comment_file_path();
    watch_comment_file(path);
    if (mode == WriteMode::Automatic && !other_reference_files_.isEmpty()) {
        // The user has not said yet which file the points go to.
        SaveState state = session_.save_state;
        // The state keeps its kind and text and only gets a new time; nothing is written.
        state.at = QTime::currentTime();
        return set_save_state(std::move(state));
    }
    // A merge is asking, or a comment dialog is open: the save follows once it is answered.
    if (saving_ || busy_) {
        // A single flag: however many saves are asked for while one runs or a dialog is open, one
        // follows.
        save_pending_ = true;
        return;
    }
    // The save has returned, and its flags are cleared, before the outcome is shown.
    show_save_outcome(path, save_through_path(path, mode), SaveState::Kind::Refused);
}

// Gathers all the save needs to know from the target and this object, so save_points works from
// the request and the session. A merge conflict comes back through the callback, in the middle of
// the save.
SaveOutcome ReviewCommands::save_through_path(const QString& path, WriteMode mode) {
    SaveRequest request;
    request.path = path;
    request.mode = mode;
    request.read_only = read_only();
    request.started_without_file = started_without_file_;
    request.page_count = target().page_count;
    request.document_file_name = QFileInfo(target().document_path).fileName();
    request.reviewer = target().reviewer;
    request.shown_from = base_folder(target().project_folder, target().document_path);
    saving_ = true;
    busy_ = true;
    // Clears both flags on an exception too; left set, they would turn every later save into a
    // pending one.
    const auto done = qScopeGuard([this] {
        saving_ = false;
        busy_ = false;
    });
    // The question is put while the save is still under way. Events handled meanwhile can ask for
    // another save, which then finds saving_ set and waits.
    return save_points(session_, request, [this](const MergeConflict& conflict, const QString& colleague) {
        return ask_merge_conflict(parent_, conflict, colleague);
    });
}

// Turns the outcome into what the bar, the status output and the log say, and decides whether a
// save follows. refused_as is the kind shown for a refusal that brings none of its own and for a
// file that stays unreadable.
void ReviewCommands::show_save_outcome(const QString& path, const SaveOutcome& outcome,
                                       SaveState::Kind refused_as) {
    const auto fail = [&](SaveState::Kind kind, const QString& why) {
        print_status(QStringLiteral("Auto-save failed: %1").arg(why));
        DebugLog::write(LogLevel::Warning, QStringLiteral("Auto-save failed: %1").arg(why));
        set_save_state({kind, path, why, QTime::currentTime()});
    };
    // The count is of failed reads in a row, so any other outcome starts it over.
    if (outcome.kind != SaveOutcome::Kind::Unreadable) unreadable_reads_ = 0;
    switch (outcome.kind) {
        case SaveOutcome::Kind::Saved:
            if (!outcome.merged) print_status(QStringLiteral("Auto-save successful: %1").arg(path));
            set_save_state({SaveState::Kind::Saved, path, QString(), QTime::currentTime()});
            break;
        // Nothing was written, so the state shown stays as it was.
        case SaveOutcome::Kind::ReadOnly:
            break;
        case SaveOutcome::Kind::Busy:
            // Never written past a colleague's save: the bar says why, and the save is tried again.
            set_save_state({SaveState::Kind::Waiting, path,
                            QStringLiteral("another Tallimar is saving %1; trying again")
                                .arg(QFileInfo(path).fileName()),
                            QTime::currentTime()});
            retry_save_soon();
            break;
        case SaveOutcome::Kind::Unreadable:
            // The first three failures bring the count to 1, 2 and 3, and each is tried again
            // after a second without a word. The fourth makes it 4, which marks the points unsaved
            // and shows the failure; no retry is started from there.
            if (++unreadable_reads_ > unreadable_read_attempts) {
                session_.mark_unsaved();
                fail(refused_as, outcome.message);
            } else {
                retry_save_soon();
            }
            break;
        case SaveOutcome::Kind::Refused:
            fail(outcome.refusal ? shown_save_kind(outcome.refusal->kind, refused_as) : refused_as,
                 outcome.message);
            break;
        case SaveOutcome::Kind::Failed:
            fail(SaveState::Kind::WriteFailed, outcome.message);
            break;
    }
    if (!outcome.note.isEmpty()) emit notice(outcome.note);
    if (save_pending_) {
        // Cleared before the save is queued, so that a save held back later can set it again. The
        // zero timer lets this call return first and starts the save from the event loop.
        save_pending_ = false;
        QTimer::singleShot(0, this, [this] { run_guarded([this] { auto_save_comments(); }); });
    }
}

// The timer is made at the first need and used again. Starting it while it runs begins the second
// anew, so several calls close together lead to one attempt.
void ReviewCommands::retry_save_soon() {
    if (!retry_timer_) {
        retry_timer_ = new QTimer(this);
        retry_timer_->setSingleShot(true);
        retry_timer_->setInterval(save_retry_interval);
        connect(retry_timer_, &QTimer::timeout, this,
                [this] { run_guarded([this] { auto_save_comments(); }); });
    }
    retry_timer_->start();
}

// Reads the document's comment file, or one the user looks up when there is none. silent leaves
// out the warning about a missing document and the question about a missing file; a file that
// fails to read is still reported in a box.
void ReviewCommands::load_comments(bool silent) {
    if (!has_document()) {
        if (!silent)
            QMessageBox::warning(parent_, "Note", "First open a PDF document before loading comments.");
        return;
    }
    // Comes before any file is looked for, because loading replaces the points now in the store.
    if (!confirm_unsaved_points()) return;
    QString path = comment_file_path();
    // A dangling link is no missing file: reading it says why it is refused.
    if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())) {
        if (silent) return;
        QMessageBox question(QMessageBox::NoIcon, "File not found",
                             "No comment-file found for this document.", QMessageBox::Yes | QMessageBox::No,
                             parent_);
        question.setInformativeText("Do you want to search for a file manually?");
        if (question.exec() != QMessageBox::Yes) return;
        path = QFileDialog::getOpenFileName(parent_, "Open Comment file", target().project_folder,
                                            json_file_filter);
        if (path.isEmpty()) return;
    }
    read_comments_into_store(path);
}

// Reads into a store of its own, builds the next store from a copy of the present one and swaps it
// in at the end. Returns false, after telling the user, when the file cannot be read.
bool ReviewCommands::read_comments_into_store(const QString& path) {
    // Everything is read and checked before the store or a dot changes, so a failure leaves both
    // exactly as they were.
    CommentStore loaded;
    FileStamp stamp;
    try {
        loaded.replace_content(read_comment_file(path, target().page_count, &stamp));
    } catch (const std::exception& error) {
        // A CommentFileError may carry a detail beyond its message; the log takes that when there
        // is one, and the message otherwise. The box gets a text made for the document's base
        // folder.
        const auto* fault = dynamic_cast<const CommentFileError*>(&error);
        DebugLog::write(LogLevel::Error,
                        QStringLiteral("Loading %1 failed: %2")
                            .arg(path, QString::fromStdString(fault && !fault->detail().empty()
                                                                  ? fault->detail()
                                                                  : std::string(error.what()))));
        QMessageBox::critical(
            parent_, "Loading error",
            QStringLiteral("Something went wrong while loading the file:\n%1")
                .arg(error_text_in(error, base_folder(target().project_folder, target().document_path))));
        return false;
    }
    // The files read or written before stay remembered, so that none of them is replaced unread.
    CommentStore next = session_.store();
    // Points from before keys are known by keys derived from what the file holds, the same in
    // every window that reads it.
    give_point_keys(loaded.json());
    // Only the content is replaced in the copy; the stamp of the file just read is added to those
    // it already remembers.
    next.replace_content(std::move(loaded.json()));
    next.remember_file(path, std::move(stamp));
    // What was just read counts as saved, with the keys derived above, so loading alone leaves
    // nothing to save.
    next.mark_saved();
    session_.replace_store(std::move(next));
    print_status(QStringLiteral("Comments successfully loaded from: %1").arg(path));
    set_save_state({SaveState::Kind::Loaded, path, QString(), QTime::currentTime()});
    // Watches the file that saves go to, which is not the one just read when the user picked
    // another by hand.
    watch_comment_file(comment_file_path());
    return true;
}

// A click does one of three things: it puts down a point waiting for its place, edits the point it
// hit, or makes a new one. An empty hit_id means that no point was hit.
void ReviewCommands::click_on_page(int page_index, const QString& hit_id, double norm_x, double norm_y) {
    if (!has_document() || page_index < 0 || page_index >= target().page_count) return;
    if (refused_read_only()) return;
    const QString& hit = hit_id;
    if (placing_) {
        // Copies the page and id out, because the reset on the next line destroys the pair they
        // come from.
        const auto [from_page, id] = *placing_;
        // The placement waits for one click only. A click on an existing point gives it up and
        // opens that point instead.
        placing_.reset();
        if (hit.isEmpty()) {
            session_.place_point(from_page, id, page_index, norm_x, norm_y);
            auto_save_comments();
            return;
        }
    }
    session_.ensure_page(page_index);  // the page gets its object even when nothing is stored
    if (!hit.isEmpty()) {
        edit_point_in_dialog(page_index, hit, norm_x, norm_y);
    } else {
        // The id is fixed before the dialog opens, so the point is stored under the number its
        // title showed.
        const QString id = session_.store().next_point_id(page_index);
        // Starts with the kind last given to a new point in this document, or Comment for the
        // first. A cancelled dialog does not change what is remembered.
        PointKind kind = next_kind_.value(target().document_path, PointKind::Comment);
        const AnswerPlace place{page_index, norm_x, norm_y};
        const auto [internal, response, saved] = ask_for_large_comment(
            QString(), QString(), QStringLiteral("New point: %1").arg(id), id,
            QFileInfo(target().document_path).fileName(), page_index + 1, nullptr, &kind, &place);
        // Saving with both texts blank stores no point, the same as cancelling.
        if (saved && !(is_blank(internal) && is_blank(response))) {
            session_.add_point(page_index, id, internal, response, norm_x, norm_y, kind);
            next_kind_.insert(target().document_path, kind);
        }
    }
    // Runs after a cancelled dialog too: ensure_page may have added the page's object, and
    // edit_point_in_dialog does not report whether it changed anything.
    auto_save_comments();
}

// A second call before the click replaces the point that was waiting.
void ReviewCommands::place_on_next_click(int page_index, const QString& id) {
    placing_.emplace(page_index, id);
}

// Asks for the texts, status and kind of one point and stores what was saved. It does not save the
// file; the callers do that afterwards.
void ReviewCommands::edit_point_in_dialog(int page_index, const QString& id, double norm_x, double norm_y) {
    const Json* points = session_.store().page(page_index);
    const std::string key = id.toStdString();
    // Null when the page has no object or no such id. The dialog then starts with empty texts, and
    // no status is handed to it.
    const Json* record = points && points->contains(key) ? &points->at(key) : nullptr;
    // was and kind_was are copies taken before the dialog, so the comparisons after it do not read
    // through record, which points into the store.
    const PointStatus was = record ? point_status(*record) : PointStatus::Open;
    PointStatus status = was;
    const PointKind kind_was = record ? point_kind(*record) : PointKind::Comment;
    PointKind kind = kind_was;
    const AnswerPlace place{page_index, norm_x, norm_y};
    const auto [internal, response, saved] = ask_for_large_comment(
        record ? CommentStore::internal(*record) : QString(),
        record ? CommentStore::response(*record) : QString(), QStringLiteral("Bewerken: %1").arg(id), id,
        QFileInfo(target().document_path).fileName(), page_index + 1, record ? &status : nullptr, &kind,
        &place);
    if (!saved) return;
    // Emptying both texts removes the point, without the question that delete_point asks.
    if (is_blank(internal) && is_blank(response)) {
        session_.remove_point(page_index, id);
        return;
    }
    // The texts, the status and the kind the dialog saved are one change.
    const ReviewSession::Step step(session_, QStringLiteral("Edit point %1").arg(id));
    session_.edit_point(page_index, id, internal, response, norm_x, norm_y);
    // Status and kind are set only when they differ, while the texts and position are handed on in
    // any case.
    if (status != was) session_.set_status({page_index, id, status, std::nullopt, QDate::currentDate()});
    if (kind != kind_was)
        session_.set_kinds({{page_index, id, kind}},
                           QStringLiteral("Set point %1 to %2").arg(id, kind_text(kind)));
}

// The file is saved only when the session reports a change, so setting the status a point already
// has need not write it.
void ReviewCommands::set_point_status(int page_index, const QString& id, PointStatus status) {
    if (!has_document() || refused_read_only()) return;
    if (session_.set_status({page_index, id, status, std::nullopt, QDate::currentDate()}))
        auto_save_comments();
}

void ReviewCommands::set_point_statuses(const std::vector<ReviewSession::StatusChange>& changes) {
    if (!has_document() || refused_read_only() || changes.empty()) return;
    // The step's text names the status of the first change, so the list is expected to hold one
    // status throughout. The check for an empty list above is what makes front() valid.
    const QString text =
        QStringLiteral("Set %1 points to %2").arg(changes.size()).arg(status_text(changes.front().status));
    if (session_.set_statuses(changes, text) > 0) auto_save_comments();
}

void ReviewCommands::set_point_kinds(const std::vector<ReviewSession::KindChange>& changes) {
    if (!has_document() || refused_read_only() || changes.empty()) return;
    // One change is named by its point and several by their number, as in "Set 3 points to" and
    // the kind of the first.
    const QString text =
        changes.size() == 1
            ? QStringLiteral("Set point %1 to %2").arg(changes.front().id, kind_text(changes.front().kind))
            : QStringLiteral("Set %1 points to %2").arg(changes.size()).arg(kind_text(changes.front().kind));
    if (session_.set_kinds(changes, text) > 0) auto_save_comments();
}

// Unlike the status and kind commands, this saves without asking the session whether anything
// changed.
void ReviewCommands::move_point(int page_index, const QString& id, double norm_x, double norm_y) {
    if (!has_document() || refused_read_only()) return;
    session_.move_point(page_index, id, norm_x, norm_y);
    auto_save_comments();
}

void ReviewCommands::open_point(int page_index, const QString& id) {
    const Json* points = session_.store().page(page_index);
    // An id that is no longer on its page is passed over in silence, so a caller holding an old
    // one does no harm.
    if (!has_document() || !points || !points->contains(id.toStdString())) return;
    if (refused_read_only()) return;
    const Json& record = points->at(id.toStdString());
    // Hands in the position stored in the record, since there is no click to take one from.
    edit_point_in_dialog(page_index, id, CommentStore::norm_x(record), CommentStore::norm_y(record));
    auto_save_comments();
}

void ReviewCommands::delete_point(int page_index, const QString& id) {
    const Json* points = session_.store().page(page_index);
    if (!has_document() || !points || !points->contains(id.toStdString())) return;
    if (refused_read_only()) return;
    // No is the default button, so pressing Enter by habit keeps the point.
    if (QMessageBox::question(parent_, "Delete point",
                              QStringLiteral("Delete point %1 and its texts?").arg(id),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    session_.remove_point(page_index, id);
    auto_save_comments();
}

}  // namespace tallimar
