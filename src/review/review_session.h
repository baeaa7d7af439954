#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <vector>

#include "review/comment_file.h"
#include "review/comment_store.h"
#include "review/point_kind.h"
#include "review/point_status.h"
#include "review/save_state.h"

namespace tallimar {

// The review of the open document: its comment store and where that stands on disk. Every change
// to the points goes through here, so that whoever shows them (the page canvases, the points
// panel, the status and warning bars) learns of it at once, whatever caused it.
class ReviewSession : public QObject {
    Q_OBJECT

public:
    explicit ReviewSession(QObject* parent = nullptr);

    // The points and the comment files they were read from or written to. Read only: every change
    // goes through the commands below, which tell whoever shows the points.
    const CommentStore& store() const { return store_; }

    SaveState save_state;
    // Who makes the changes, asked at each one: the point's record names them (point_author.h).
    // Unset or empty: nobody is named, and records keep only their own keys.
    std::function<QString()> reviewer;

    // The history, as the Edit menu shows it: whether a step can be taken back or done again, and
    // what that step is called.
    bool can_undo() const { return history_.canUndo(); }
    bool can_redo() const { return history_.canRedo(); }
    QString undo_text() const { return history_.undoText(); }
    QString redo_text() const { return history_.redoText(); }
    // How many steps the history holds, taken back or not. Past history_step_limit steps the oldest
    // ones are dropped, so that a long session's history stays small: each step keeps the points it
    // changed, before and after.
    static constexpr int history_step_limit = 500;
    int history_size() const { return history_.count(); }
    // Takes the last step back, or does the last step taken back again. Each point it changes is
    // shown again through store_replaced; a step whose point changed since is passed over.
    void undo();
    void redo();

    // The changes made between begin_step(text) and end_step() are one step of the history, called
    // text: one undo takes them all back. Steps nest; only the outermost one counts.
    void begin_step(const QString& text);
    void end_step();
    // begin_step and end_step for a scope.
    class Step {
    public:
        Step(ReviewSession& session, const QString& text) : session_(session) { session_.begin_step(text); }
        ~Step() { session_.end_step(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        ReviewSession& session_;
    };

    // A new store as a whole: another document, or a comment file read. The history starts anew.
    void replace_store(CommentStore replacement);

    // The page's object in the store, added empty at the store's end when it has none, as a click
    // on the page does. An empty page shows no point and is no unsaved change, so nobody is told.
    void ensure_page(int page_index);

    // The changes a click makes. Each marks the store as holding unsaved changes.
    void add_point(int page_index, const QString& id, const QString& internal, const QString& response,
                   double norm_x, double norm_y, PointKind kind = PointKind::Comment);
    // Sets the texts and the position in place (a missing record is created at the page's end).
    void edit_point(int page_index, const QString& id, const QString& internal, const QString& response,
                    double norm_x, double norm_y);
    void remove_point(int page_index, const QString& id);
    // A new position for a point, its record's key order kept.
    void move_point(int page_index, const QString& id, double norm_x, double norm_y);
    // A carried point that was not found, placed by the reviewer on to_page: it keeps its record and
    // its id on its own page, or takes the next free id of another page; its carry state becomes
    // "placed by hand". One step of the history. Returns its id.
    QString place_point(int page_index, const QString& id, int to_page, double norm_x, double norm_y);

    // Where a point stands with the customer: its status, and the customer's reply where one is
    // given (none keeps the reply it has), dated date.
    struct StatusChange {
        int page_index = 0;
        QString id;
        PointStatus status = PointStatus::Open;
        std::optional<QString> reply;
        QDate date;
    };
    // One point's status: one step of the history. False, and no step, when it changes nothing.
    bool set_status(const StatusChange& change);
    // Several points' statuses (an import) as one step of the history, called text; the changes that
    // change nothing are left out. Returns how many points changed.
    int set_statuses(const std::vector<StatusChange>& changes, const QString& text);

    // The kind of each point named (page index, id) as one step of the history, called text; points
    // that have the kind already are left out. Returns how many points changed.
    struct KindChange {
        int page_index = 0;
        QString id;
        PointKind kind = PointKind::Comment;
    };
    int set_kinds(const std::vector<KindChange>& changes, const QString& text);

    // Puts back a whole content of the points, kept files and history left as they are: the content
    // changes whole, so store_replaced is emitted, as it is for each step taken back or done again.
    void restore_points(const Json& points);

    // A merge gave the point of key another id, and its response the header new_header in place of
    // old_header: the history's steps of that point follow, so that undo still knows it.
    void follow_renumbering(const QString& key, const QString& old_header, const QString& new_header);

    void set_save_state(SaveState state);

    // The bookkeeping of the save path: which comment files the store read or wrote, and whether
    // its points differ from them. None of it changes a point, so nobody is told of it.
    void remember_file(const QString& path, FileStamp stamp) { store_.remember_file(path, std::move(stamp)); }
    void mark_saved() { store_.mark_saved(); }
    void mark_unsaved() { store_.mark_unsaved(); }
    // The bytes of the store's comment file, or Error when they could not be read again
    // (comment_file.h: comment_file_bytes).
    QByteArray comment_file_bytes();
    // Writes them to path and remembers what it wrote (comment_file.h: write_comment_file).
    void write_comment_file(const QString& path, const QByteArray& bytes);
    // Why the automatic save must not replace the file at path (comment_file.h:
    // refusal_to_replace); brings the remembered stamp of an unchanged file up to date.
    std::optional<Refusal> refusal_to_replace(const QString& path, const QString& shown_from = QString());

signals:
    void store_replaced();
    void point_added(int page_index, const QString& id);
    void point_changed(int page_index, const QString& id);
    void point_removed(int page_index, const QString& id);
    void point_moved(int page_index, const QString& id);
    void point_status_changed(int page_index, const QString& id);
    // A step taken back or done again put this point (of its page and id now) back as it was, or
    // removed it; store_replaced follows at once, for whoever shows the points whole.
    void point_restored(int page_index, const QString& id);
    void save_state_changed();
    // The history moved: a step was added, taken back or done again.
    void history_changed();
    void can_undo_changed(bool can_undo);
    void can_redo_changed(bool can_redo);
    // A step of the history that was not taken back or done again, because its point is no longer
    // as the step left it (a colleague changed or deleted it since): what the user is told.
    void history_step_passed_over(const QString& text);

private:
    // A step of the history: it changes the store itself when it is taken back or done again.
    class PointChange;
    // Makes a change of one point on its page object and keeps it in the history (the .cpp).
    template <typename Change>
    void record_change(const QString& text, int page_index, const QString& id, Change change);

    CommentStore store_;
    // Every change to the points, to take back and do again; a new store clears it. Each change
    // keeps only the point it changed (and the page object it had to add), before and after.
    QUndoStack history_;
};

}  // namespace tallimar
