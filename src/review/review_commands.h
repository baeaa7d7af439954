#pragma once

// The review commands: everything that places, edits and keeps the points of the open document.
// They own the review session, the choice of comment file, the watch on it, saving and undo, and
// the comment dialogs. They know no window and no page: they are told which document and project
// they work for, and take page positions as shares of the page.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "review/answer_offers.h"
#include "review/comment_saving.h"
#include "review/presence.h"
#include "review/review_session.h"
#include "review/unsaved_points.h"

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace tallimar {

// What the commands work for, asked for whenever they need it: the document under review (an
// empty path for none) and the project folder and internal reference its comment file is named by.
struct ReviewTarget {
    QString document_path;
    int page_count = 0;
    QString project_folder;
    QString internal_ref;
    // Who makes the changes: named in the records of the points made or changed and in this
    // window's lock; empty names nobody.
    QString reviewer;
};

class ReviewCommands : public QObject {
    Q_OBJECT

public:
    // Dialogs open over dialog_parent.
    ReviewCommands(std::function<ReviewTarget()> target, QWidget* dialog_parent);

    ReviewSession& session() { return session_; }
    const ReviewSession& session() const { return session_; }

    // A new document: its empty store, and the comment file back to the naming rule.
    void start_document(int page_count);

    QString get_save_directory_and_name(const QString& extension);
    void save_comments();
    void auto_save_comments();
    void load_comments(bool silent = false);
    // Makes the comment file at path the store (after a check of the whole file); a failure shows
    // the "Loading error" box. True when loaded.
    bool read_comments_into_store(const QString& path);

    // A click on the page at (norm_x, norm_y); on the point hit_id when it hit a dot (empty when
    // not): a new point, or the dialog of the point hit.
    void click_on_page(int page_index, const QString& hit_id, double norm_x, double norm_y);
    // The next click on a page places this carried point, not found in its new revision, where
    // it was clicked (and opens no dialog); a click on a dot, or cancel_placing, gives it up.
    void place_on_next_click(int page_index, const QString& id);
    void cancel_placing() { placing_.reset(); }
    bool placing() const { return placing_.has_value(); }
    // A dot dragged: its point takes the new position.
    void move_point(int page_index, const QString& id, double norm_x, double norm_y);
    // The points panel's commands: open a point in the comment dialog as a click on its dot does
    // (its position kept), delete it after asking.
    void open_point(int page_index, const QString& id);
    void delete_point(int page_index, const QString& id);
    // The points panel's status menu: the point's status, dated today.
    void set_point_status(int page_index, const QString& id, PointStatus status);
    // The points panel's status menu for several points: each point's status, as one step.
    void set_point_statuses(const std::vector<ReviewSession::StatusChange>& changes);
    // The points panel's kind menu: the kind of each point chosen, as one step.
    void set_point_kinds(const std::vector<ReviewSession::KindChange>& changes);
    // The comment dialog; with status, it also offers the point's status with the customer, set to
    // *status, and leaves the chosen one there; the same for kind, the point's kind.
    std::tuple<QString, QString, bool> ask_for_large_comment(const QString& internal, const QString& response,
                                                             const QString& title, const QString& point_id,
                                                             const QString& file_name, int page_number,
                                                             PointStatus* status = nullptr,
                                                             PointKind* kind = nullptr,
                                                             const AnswerPlace* place = nullptr);
    // Where the comment dialog finds the answers it offers at a point; none without it.
    void set_answer_finder(AnswerFinder finder) { find_answers_ = std::move(finder); }
    // Takes back, or does again, the last change to the points; the comment file follows.
    void undo_change();
    void redo_change();

    // Where the automatic save writes: the naming rule's path, or the file chosen with "Save As…"
    // from the warning bar or through the setup dialog's list.
    QString comment_file_path();
    // The save dialog of "Save Comments": the chosen path once written, empty when cancelled or
    // failed (a failure is shown in a box).
    QString save_comments_through_dialog();
    // Before an action that replaces the points: asks to save, discard or cancel when some are not
    // on disk. True when the action may go on.
    bool confirm_unsaved_points();
    // How the points shown differ from what the comment file holds now.
    UnsavedPoints points_not_on_disk();
    void set_save_state(SaveState state);
    // Looks at the comment file without writing it (after opening a document or changing the
    // project): the warning bar stands when the automatic save would refuse it.
    void check_comment_file();
    void save_comments_elsewhere();
    void reload_comment_file();
    void replace_comment_file_on_disk();
    // "Retry" and "Save here again": the points written to the comment file, also where the file
    // was deleted or moved away; a file of someone else's is still refused.
    void save_comment_file_again();
    // The warning bar's answers when the comment file of the naming rule does not exist but the
    // document has comment files under other references: one of those becomes the comment file,
    // the points placed meanwhile numbered after its own; or a new file is started beside them.
    void open_other_comment_file();
    void start_new_comment_file();
    void comment_file_touched();

    // Read-only: the points are shown and every export works, but nothing is placed, changed or
    // saved. Set by "Open read-only" when a colleague has the document open; a new document starts
    // without it.
    // A presence announcement still waiting (see set_presence_deferral) is made first.
    bool read_only() {
        settle_presence();
        return read_only_ || choosing_;
    }

    // Who else has the document open (lock files beside its comment file, see presence.h), as last
    // looked at: when the document opened, whenever the review folder changes, and at each refresh
    // of this window's own lock.
    const std::vector<Presence>& others() const { return others_; }
    // How many further lock files there are than others() holds, not looked at (see others_on).
    int others_not_read() const { return others_not_read_; }
    // Whether the window waits for the user to say how to go on with a document that a colleague
    // has open; until then nothing is placed or saved.
    bool choosing_presence() {
        settle_presence();
        return choosing_;
    }
    // How the lock of a document that opens is written: at once (without a deferral), or through
    // defer, which runs the announcement later (the window hands it to its first paint). Until it
    // has run, asking whether the window is read-only, placing or saving makes it first, so that
    // nothing is placed or saved on a document before it is known whether a colleague has it open.
    void set_presence_deferral(std::function<void(std::function<void()>)> defer) {
        defer_presence_ = std::move(defer);
    }
    // Where a document whose own comment file is missing may have left its points under a name it
    // had before it was renamed or moved: the file's name in the review folder and the warning bar's
    // line about it, or nothing. Set by the window, which knows the project's document register.
    struct EarlierComments {
        QString file_name;
        QString note;
    };
    using EarlierCommentsFinder = std::function<std::optional<EarlierComments>(const QString& document_path,
                                                                               const QString& review_folder)>;
    void set_earlier_comments_finder(EarlierCommentsFinder finder) {
        find_earlier_comments_ = std::move(finder);
    }
    // The target's reviewer was renamed: the lock of the open document names the new name at once
    // (the points name it from their next change on).
    void reviewer_renamed();
    // Makes a waiting presence announcement now; nothing when none waits.
    void settle_presence();
    // The answers: review the document too, look at it read-only, or take over the stale locks.
    void review_anyway();
    void open_read_only();
    void take_over();

    // The document was opened from the setup dialog's list: its comment file is the one of the
    // dialog's folder and reference, until the dialog is accepted (see leave_list_comment_file).
    void use_list_comment_file(const QString& path);
    // The setup dialog was accepted: a comment file taken from its list goes back to the naming rule
    // of the project it made.
    void leave_list_comment_file();

signals:
    // Something the user should know about the points that did not come from their own hands: what a
    // merge with a colleague's changes brought in, a refusal in read-only mode.
    void notice(const QString& text);
    void presence_changed();

private:
    ReviewTarget target() const { return target_(); }
    bool has_document() const { return !target().document_path.isEmpty(); }
    // How far a save may go with a file that is not as the store left it.
    using WriteMode = SaveMode;
    void write_comment_file_now(WriteMode mode);
    // The points saved to path through the one path to the comment file (comment_saving.h), a
    // merge's questions asked over the window.
    SaveOutcome save_through_path(const QString& path, WriteMode mode);
    // What the window shows of a save's outcome: the status line or the warning bar, the merge's
    // notice; a refusal shows as refused_as unless its kind says otherwise.
    void show_save_outcome(const QString& path, const SaveOutcome& outcome, SaveState::Kind refused_as);
    // How the window shows a refusal to replace the comment file.
    static SaveState::Kind shown_save_kind(Refusal::Kind refusal, SaveState::Kind otherwise);
    void retry_save_soon();
    // True, after saying so, when the window is read-only.
    bool refused_read_only();
    // This window's lock beside the comment file, and the others' (presence_commands.cpp).
    void announce_presence();
    void look_at_presence();
    void release_presence();
    // Whether a lock file beside the comment file came or went since the presence was looked at.
    bool presence_locks_changed() const;
    // Whether a colleague whose lock is not stale has the document open.
    bool someone_else_on_it() const;
    void watch_comment_file(const QString& path);
    // The comment dialog for an existing point; what "Save" returns edits or deletes it, the
    // position then being (norm_x, norm_y).
    void edit_point_in_dialog(int page_index, const QString& id, double norm_x, double norm_y);

    std::function<ReviewTarget()> target_;
    QWidget* const parent_;
    ReviewSession session_;
    // Set by "Save As…" on the warning bar: the automatic save follows the file the user chose,
    // until another document is opened.
    QString chosen_comment_file_;
    // The point the next click places: its page and id.
    std::optional<std::pair<int, QString>> placing_;
    // The kind the comment dialog offers for the next new point of each document (by its path):
    // the kind of the last one made there.
    QHash<QString, PointKind> next_kind_;
    // chosen_comment_file_ came from the setup dialog's list.
    bool comment_file_from_list_ = false;
    // Why the review folder of the naming rule could not be made, when it could not; set by
    // get_save_directory_and_name.
    QString review_folder_error_;
    // The comment files the warning bar offers (see open_other_comment_file).
    QStringList other_reference_files_;
    EarlierCommentsFinder find_earlier_comments_;
    AnswerFinder find_answers_;
    // The comment files of the document under other references, or else the one it left under an
    // earlier name, with the bar's line about that in *note.
    QStringList comment_files_elsewhere(const QString& base, const QString& expected, QString* note);
    // The comment file the automatic save writes, and its folder, so that an atomic replace by
    // another program is seen too.
    QFileSystemWatcher* comment_file_watcher_ = nullptr;
    QString watched_comment_file_;
    // Looks at the comment file every few seconds: a network drive tells no watcher of changes made
    // from another computer.
    QTimer* comment_file_poll_ = nullptr;
    // A comment dialog is open, or a merge is asking: the file is looked at again when it closes.
    bool busy_ = false;
    // A save is under way (a merge may be asking the user); another one asked for meanwhile is made
    // once it is done, never inside it.
    bool saving_ = false;
    bool save_pending_ = false;
    // Tries a save again that found the save lock taken or the file half written.
    QTimer* retry_timer_ = nullptr;
    // How many times in a row the changed file could not be read (a replace by another computer
    // seen half done); it is read again a little later.
    int unreadable_reads_ = 0;
    std::unique_ptr<PresenceLock> presence_lock_;
    std::vector<Presence> others_;
    int others_not_read_ = 0;
    QTimer* presence_timer_ = nullptr;
    bool read_only_ = false;
    bool choosing_ = false;
    std::function<void(std::function<void()>)> defer_presence_;
    // The announcement of the open document's presence was handed to defer_presence_ and has not
    // been made yet.
    bool presence_pending_ = false;
    // The lock files beside the comment file when the presence was last looked at.
    QStringList seen_lock_names_;
    // The comment file was not there when the document opened: until this window reads or writes
    // it, a file that appears holds only what colleagues saved since, merged against no points.
    bool started_without_file_ = false;
};

}  // namespace tallimar
