#pragma once

#include <QAbstractTableModel>
#include <QHashFunctions>
#include <QSet>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "review/carried_point.h"
#include "review/comment_store.h"
#include "review/document_points.h"
#include "review/point_kind.h"
#include "review/point_status.h"

namespace tallimar {

// The rows of the points panel: a heading per page (or per status) and under it the points that
// pass the filter, one row each. It keeps its own reading of the store's points and is told which
// page changed, so that a change re-reads that page and moves, inserts or removes only the rows it
// touches; a new filter removes and inserts only the rows that it hides or shows. Views keep their
// selection and scroll position across every change but a new store.
class PointListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        id_column,
        internal_column,
        response_column,
        carry_column,
        status_column,
        author_column,
        kind_column,
        column_count
    };
    static constexpr int page_role = Qt::UserRole;
    static constexpr int id_role = Qt::UserRole + 1;

    // What the list is kept to, and how it is grouped. Unset filters keep every point.
    struct Filter {
        QString text;  // as typed: case and accents are ignored, blank keeps all
        std::optional<CarryState> carry;
        std::optional<PointStatus> status;
        std::optional<PointKind> kind;
        bool by_status = false;  // under status headings instead of page headings
        bool operator==(const Filter&) const = default;
    };

    explicit PointListModel(QObject* parent = nullptr);

    // The pages of the open document, and the labels printed on them; re-reads the store whole.
    void set_pages(const CommentStore& store, int page_count, const QStringList& labels);
    // A new store as a whole: the rows are made anew.
    void reload(const CommentStore& store);
    // The points of one page changed: only their rows change.
    void reload_page(const CommentStore& store, int page_index);
    void set_filter(const Filter& filter);
    const Filter& filter() const { return filter_; }

    // Whether any point of the document has a carry state, names a reviewer, or has a kind other
    // than a comment: the columns that say so are shown only then.
    bool any_carried() const { return carried_ > 0; }
    bool any_authored() const { return authored_ > 0; }
    bool any_kinded() const { return kinded_ > 0; }

    // The point of a row; nullptr for a heading or a row out of range.
    const DocumentPoint* point_at(int row, int* page_index = nullptr) const;
    // The row of a point, or -1 when it is not listed.
    int row_of(int page_index, const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Point {
        DocumentPoint point;
        QString folded;  // id, remark and response folded for matching
        bool matches = true;
        bool changed = false;  // since the rows last showed it
    };
    // A shown row: a heading when index is -1, otherwise points_[page][index].
    struct Row {
        int group = 0;  // the page index, or the status's place in all_statuses
        int page = 0;
        int index = -1;
        QString id;  // the point's, for telling rows apart across a change
    };

    // What tells a row apart across a change: its heading, or its point by page and id.
    struct RowKey {
        int group = 0;
        int page = 0;
        QString id;  // null for a heading
        bool operator==(const RowKey&) const = default;
        friend size_t qHash(const RowKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.group, key.page, key.id);
        }
    };

    std::vector<Row> rows_for(const std::vector<int>& pages) const;
    bool passes(const Point& point) const;
    // Replaces rows_[first, first + count) by replacement with the fewest removals and insertions.
    void replace_rows(int first, int count, std::vector<Row> replacement);
    // The same in one new layout, for a change of rows in many places; stayed holds the rows kept.
    void replace_rows_at_once(int first, int count, std::vector<Row> replacement, const QSet<RowKey>& stayed);
    void count_page(const std::vector<Point>& points, int sign);
    QString heading_text(const Row& row) const;
    const Point* point_of(const Row& row) const;

    std::map<int, std::vector<Point>> points_;  // per page index, in store order
    std::vector<Row> rows_;
    Filter filter_;
    QString needle_;  // the filter's text, folded
    int page_count_ = 0;
    QStringList labels_;
    int carried_ = 0;
    int authored_ = 0;
    int kinded_ = 0;
};

}  // namespace tallimar
