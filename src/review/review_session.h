#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <vector>

#include "review/comment_store.h"
#include "review/point_status.h"
#include "review/save_state.h"

namespace tallimar {

// The review of the open document: its comment store and where that stands on disk. Every change
// to the points goes through here, so that whoever shows them (the page canvases, the points
// panel, the status and warning bars) learns of it at once, whatever caused it.
class ReviewSession : public QObject {
    Q_OBJECT

public:
    explicit ReviewSession(QObject* parent = nullptr) : QObject(parent) {}

    CommentStore store;
    SaveState save_state;
    // Who makes the changes, asked at each one: the point's record names them (point_author.h).
    // Unset or empty: nobody is named, and records keep only their own keys.
    std::function<QString()> reviewer;
    // Every change to the points, to take back and do again; a new store clears it. Each change
    // keeps only the point it changed (and the page object it had to add), before and after.
    QUndoStack history;

    // A new store as a whole: another document, or a comment file read. The history starts anew.
    void replace_store(CommentStore replacement);

    // The changes a click makes. Each marks the store as holding unsaved changes.
    void add_point(int page_index, const QString& id, const QString& internal, const QString& response,
                   double norm_x, double norm_y);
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

    // Puts back a whole content of the points, kept files and history left as they are: the content
    // changes whole, so store_replaced is emitted, as it is for each step taken back or done again.
    void restore_points(const Json& points);

    // A merge gave the point of key another id, and its response the header new_header in place of
    // old_header: the history's steps of that point follow, so that undo still knows it.
    void follow_renumbering(const QString& key, const QString& old_header, const QString& new_header);

    void set_save_state(SaveState state);

signals:
    void store_replaced();
    void point_added(int page_index, const QString& id);
    void point_changed(int page_index, const QString& id);
    void point_removed(int page_index, const QString& id);
    void point_moved(int page_index, const QString& id);
    void point_status_changed(int page_index, const QString& id);
    void save_state_changed();
    // A step of the history that was not taken back or done again, because its point is no longer
    // as the step left it (a colleague changed or deleted it since): what the user is told.
    void history_step_passed_over(const QString& text);
};

}  // namespace tallimar
