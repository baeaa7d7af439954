#pragma once

#include <QDockWidget>
#include <QStringList>

#include "review/document_points.h"
#include "review/point_list_model.h"
#include "review/point_status.h"
#include "review/review_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace tallimar {

// The dock beside the pages that lists the open document's points by page, follows every change
// of the review session at once, and filters them by what is typed above the list. The list is a
// view on a model of the points (point_list_model.h) that each change reaches as the rows it
// touches, so that a change costs the same in a review of fifty points as in one of thousands.
class PointsPanel : public QDockWidget {
    Q_OBJECT

public:
    PointsPanel(ReviewSession& session, QWidget* parent);

    QLineEdit* filter_field = nullptr;
    QTreeView* point_list = nullptr;
    PointListModel* point_model = nullptr;
    // Shown when the document holds points carried over from an earlier revision: the list kept to
    // the points of one carry state, and what the current point's carrying found.
    QComboBox* state_filter = nullptr;
    // The list kept to the points of one status, and listed under their statuses instead of their
    // pages.
    QComboBox* status_filter = nullptr;
    QCheckBox* by_status = nullptr;
    // The list kept to the points of one kind.
    QComboBox* kind_filter = nullptr;
    QLabel* carry_detail = nullptr;
    QPushButton* place_button = nullptr;    // a point not found: place it with the next click
    QPushButton* dismiss_button = nullptr;  // or delete it, after asking
    QPushButton* carry_button = nullptr;    // "Carry review to a new revision…"
    // The panel's tabs: the points first; others (the changes from the previous revision) added.
    QTabWidget* tabs = nullptr;
    void add_tab(QWidget* page, const QString& title);
    // The page count of the open document; pages beyond it are not listed.
    void set_page_count(int page_count);
    // The labels printed on the pages; a page's row names its label where it differs from the
    // page number.
    void set_page_labels(const QStringList& labels);

signals:
    void point_selected(int page_index, const QString& id);
    void point_opened(int page_index, const QString& id);
    void point_delete_requested(int page_index, const QString& id);
    void place_requested(int page_index, const QString& id);
    void status_requested(int page_index, const QString& id, PointStatus status);
    // The status menu for several selected points.
    void statuses_requested(const std::vector<ReviewSession::StatusChange>& changes);
    // The kind menu, for every point selected (the one clicked when it is not among them).
    void kinds_requested(const std::vector<ReviewSession::KindChange>& changes);
    void carry_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a change of the model, keeping the row in hand current only while it is still listed,
    // and brings the columns, the filters and the detail box up to date.
    template <typename Change>
    void update(Change change);
    void apply_filter();
    void show_context_menu(const QPoint& pos);
    void show_carry_detail();
    // Headings span the whole row.
    void span_headings(int first, int last);
    // The page index and point id of a point's row; false for a heading or no row.
    bool point_of(const QModelIndex& index, int* page_index, QString* id) const;

    ReviewSession& session_;
    int page_count_ = 0;
    QStringList page_labels_;
    // Set while the model changes: the view moving the current row is not the user selecting a point.
    bool updating_ = false;
    // A step taken back or done again told its point; the whole store it announces next is covered.
    bool restored_ = false;
};

}  // namespace tallimar
