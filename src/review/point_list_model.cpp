/*
 * Lists a document's review points as table rows under page or status headings and keeps the views
 * in step with the store. The points live per page in points_, with their folded search text and
 * match flag; rows_ is a flat list that refers to them by page, index and id. A full reload, or a
 * change of grouping, resets the model. An edit of one page or a new filter first updates points_,
 * then hands the wanted rows to replace_rows, which signals only what differs. Whatever a view
 * reads goes back from its row to the point through point_of.
 */
#include "review/point_list_model.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QSet>
#include <algorithm>

#include "review/customer_response.h"
#include "review/point_author.h"
#include "review/point_filter.h"

namespace tallimar {

namespace {

const QString no_response_text = QStringLiteral("no response");
// In the order of the column numbers, since headerData looks a title up by its section; a section
// past the end gets an empty text.
const QStringList column_titles = {"Point", "Internal remark", "Response", "Carry-over", "Status", "By",
                                   "Kind"};

// A separator that no typed filter holds, so that a match never spans two texts.
constexpr QChar text_separator = QChar(0x1);

// Compares the fields that data reads. A field newly shown there must be added here too, or
// reload_page takes an edited point for an unchanged one and no dataChanged goes out for it.
bool shown_alike(const DocumentPoint& a, const DocumentPoint& b) {
    return a.id == b.id && a.internal == b.internal && a.response == b.response && a.carry == b.carry &&
           a.previous_id == b.previous_id && a.status == b.status && a.customer_reply == b.customer_reply &&
           a.created_by == b.created_by && a.created_at == b.created_at && a.edited_by == b.edited_by &&
           a.edited_at == b.edited_at && a.kind == b.kind;
}


}  // namespace

PointListModel::PointListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Adds the points to the three totals with sign 1 and takes them out with -1, so that reload_page
// can correct the totals without walking the other pages. What is taken out must be just what was
// counted before, or the totals drift.
void PointListModel::count_page(const std::vector<Point>& points, int sign) {
    for (const Point& each : points) {
        const DocumentPoint& point = each.point;
        if (point.carry != CarryState::None) carried_ += sign;
        if (!point.created_by.isEmpty() || !point.edited_by.isEmpty()) authored_ += sign;
        if (point.kind != PointKind::Comment) kinded_ += sign;
    }
}

// The text filter's answer is already stored in matches; carry, status and kind restrict only when
// they are set, and then all of them must hold.
bool PointListModel::passes(const Point& each) const {
    const DocumentPoint& point = each.point;
    return each.matches && (!filter_.carry || point.carry == *filter_.carry) &&
           (!filter_.status || point.status == *filter_.status) &&
           (!filter_.kind || point.kind == *filter_.kind);
}

std::vector<PointListModel::Row> PointListModel::rows_for(const std::vector<int>& pages) const {
    std::vector<Row> rows;
    if (filter_.by_status) {
        // One heading per status, in the order of the statuses; the points in page order under it.
        for (int place = 0; place < int(std::size(all_statuses)); ++place) {
            // While rows still has this size, no point of the status has passed. The first one
            // that does puts the heading in front of itself, so a status without points gets no
            // heading.
            const std::size_t heading = rows.size();
            for (const auto& [page, points] : points_)
                for (int i = 0; i < int(points.size()); ++i)
                    if (points[i].point.status == all_statuses[place] && passes(points[i])) {
                        if (rows.size() == heading) rows.push_back({place, -1, -1, QString()});
                        rows.push_back({place, page, i, points[i].point.id});
                    }
        }
        return rows;
    }
    for (const int page : pages) {
        const auto found = points_.find(page);
        if (found == points_.end()) continue;
        const std::size_t heading = rows.size();
        for (int i = 0; i < int(found->second.size()); ++i)
            if (passes(found->second[i])) {
                // Group and page are the same number here. If points 0 and 2 of page 4 pass, the
                // rows are {4, 4, -1}, {4, 4, 0} and {4, 4, 2}: the index counts the hidden points
                // too, as it leads into points_.
                if (rows.size() == heading) rows.push_back({page, page, -1, QString()});
                rows.push_back({page, page, i, found->second[i].point.id});
            }
    }
    return rows;
}

void PointListModel::set_pages(const CommentStore& store, int page_count, const QStringList& labels) {
    // Must be set before reload, which asks the store for this many pages.
    page_count_ = page_count;
    labels_ = labels;
    reload(store);
}

void PointListModel::reload(const CommentStore& store) {
    beginResetModel();
    points_.clear();
    carried_ = authored_ = kinded_ = 0;
    std::vector<int> pages;
    for (PagePoints& page : document_points(store, page_count_)) {
        std::vector<Point>& points = points_[page.page_index];
        points.reserve(page.points.size());
        for (DocumentPoint& point : page.points) {
            const QString folded = fold_for_matching(point.id) + text_separator +
                                   fold_for_matching(point.internal) + text_separator +
                                   fold_for_matching(point.response);
            // The folded text is kept with the point, so that set_filter can test a new needle
            // without going back to the store.
            const bool matches = needle_.isEmpty() || folded.contains(needle_);
            points.push_back({std::move(point), folded, matches, false});
        }
        count_page(points, 1);
        pages.push_back(page.page_index);
    }
    rows_ = rows_for(pages);
    endResetModel();
}

// Replaces the points of one page and signals only the rows that this touches. Old and new points
// are paired by id: an unchanged one takes over its folded text and match, others are folded again
// and marked as changed. A page index outside the document only loses its points.
void PointListModel::reload_page(const CommentStore& store, int page_index) {
    std::vector<Point> old;
    if (const auto found = points_.find(page_index); found != points_.end()) {
        old = std::move(found->second);
        points_.erase(found);
    }
    std::vector<Point> fresh;
    if (page_index >= 0 && page_index < page_count_) {
        // Holds pointers into old, which must therefore stay as it is until the loop is done.
        QHash<QString, const Point*> before;
        for (const Point& point : old) before.insert(point.point.id, &point);
        for (DocumentPoint& point : page_points(store, page_index)) {
            const Point* was = before.value(point.id);
            if (was && shown_alike(was->point, point)) {
                fresh.push_back({std::move(point), was->folded, was->matches, false});
                continue;
            }
            const QString folded = fold_for_matching(point.id) + text_separator +
                                   fold_for_matching(point.internal) + text_separator +
                                   fold_for_matching(point.response);
            const bool matches = needle_.isEmpty() || folded.contains(needle_);
            // A point with a new id is marked too, without effect: replace_rows reports changes
            // only for rows that stay, and this one's row is inserted.
            fresh.push_back({std::move(point), folded, matches, true});
        }
    }
    count_page(old, -1);
    // Counted before the next line moves fresh away.
    count_page(fresh, 1);
    if (!fresh.empty()) points_[page_index] = std::move(fresh);
    if (filter_.by_status) {
        // Left empty because rows_for walks all of points_ when grouping by status. An edit can
        // move a point under another heading, so the whole list is compared.
        std::vector<int> pages;
        replace_rows(0, int(rows_.size()), rows_for(pages));
    } else {
        // The page's rows stand together, in page order.
        const auto first = std::lower_bound(rows_.begin(), rows_.end(), page_index,
                                            [](const Row& row, int page) { return row.group < page; });
        const auto last = std::upper_bound(first, rows_.end(), page_index,
                                           [](int page, const Row& row) { return page < row.group; });
        // The searches rely on rows_ being sorted by group. For a page without rows they meet
        // where its rows belong, so the count is 0 and new rows go in there.
        replace_rows(int(first - rows_.begin()), int(last - first), rows_for({page_index}));
    }
    // replace_rows has read the marks by now; left standing, they would be reported again at the
    // next change of the filter.
    if (const auto found = points_.find(page_index); found != points_.end())
        for (Point& point : found->second) point.changed = false;
}

void PointListModel::set_filter(const Filter& filter) {
    if (filter == filter_) return;
    const bool regrouped = filter.by_status != filter_.by_status;
    // Folded like the stored texts, or the two would not compare. Blanks alone give an empty
    // needle, which matches every point.
    const QString needle = fold_for_matching(filter.text.trimmed());
    filter_ = filter;
    if (needle != needle_) {
        needle_ = needle;
        for (auto& [page, points] : points_)
            for (Point& point : points) point.matches = needle_.isEmpty() || point.folded.contains(needle_);
    }
    std::vector<int> pages;
    pages.reserve(points_.size());
    for (const auto& [page, points] : points_) pages.push_back(page);
    if (regrouped) {
        // Every row moves under another heading.
        beginResetModel();
        rows_ = rows_for(pages);
        endResetModel();
        return;
    }
    replace_rows(0, int(rows_.size()), rows_for(pages));
}

// Turns the count rows from first into replacement by removing and inserting runs, so that a view
// keeps its selection on the rows that stay. From A B C to A C D, B is removed, A and C stay, and
// D is inserted after C. Keys must be unique within each list, because the staying rows and kept
// are walked in step.
void PointListModel::replace_rows(int first, int count, std::vector<Row> replacement) {
    // The index is left out, since it shifts when an earlier point comes or goes. With the group
    // in the key, a point whose status changed counts as another row under status headings. The
    // "#" tells a point from its heading: "4/4/#7" against "4/4/".
    const auto key = [](const Row& row) {
        return QStringLiteral("%1/%2/%3")
            .arg(row.group)
            .arg(row.page)
            .arg(row.index < 0 ? QString() : "#" + row.id);
    };
    QSet<QString> old_keys;
    QSet<QString> new_keys;
    old_keys.reserve(count);
    new_keys.reserve(qsizetype(replacement.size()));
    for (int i = first; i < first + count; ++i) old_keys.insert(key(rows_[i]));
    for (const Row& row : replacement) new_keys.insert(key(row));

    // Rows that stay keep their order: the store keeps the order of the points it keeps. Should a
    // change ever reorder them, the range is replaced whole.
    std::vector<bool> stays(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) stays[std::size_t(i)] = new_keys.contains(key(rows_[first + i]));
    std::vector<const Row*> kept;
    for (const Row& row : replacement)
        if (old_keys.contains(key(row))) kept.push_back(&row);
    bool in_order = true;
    // k advances only on rows that stay. If A B C becomes C A, the rows staying are A, C but kept
    // is C, A, so the first comparison fails.
    for (int i = 0, k = 0; i < count && in_order; ++i)
        if (stays[std::size_t(i)]) in_order = key(rows_[first + i]) == key(*kept[std::size_t(k++)]);
    if (!in_order) {
        std::fill(stays.begin(), stays.end(), false);
        kept.clear();
    }

    // Removed from the back, so that the rows before each run keep their places.
    for (int end = count; end > 0;) {
        if (stays[std::size_t(end - 1)]) {
            --end;
            continue;
        }
        // Walks back to the start of the run, so that neighbouring rows go with one signal. If
        // rows 1, 2 and 4 of five go, row 4 is removed first, then 1 to 2 together.
        int begin = end - 1;
        while (begin > 0 && !stays[std::size_t(begin - 1)]) --begin;
        beginRemoveRows(QModelIndex(), first + begin, first + end - 1);
        rows_.erase(rows_.begin() + first + begin, rows_.begin() + first + end);
        endRemoveRows();
        end = begin;
    }
    // The rows that stay now stand at first, in the order of kept: they take their new places in the
    // page's points, and say so where their point changed.
    for (std::size_t k = 0; k < kept.size(); ++k) rows_[std::size_t(first) + k] = *kept[k];
    // Noted while the kept rows stand side by side from first; the insertions below shift these
    // numbers.
    std::vector<int> changed;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (const Point* point = point_of(*kept[k]); point && point->changed)
            changed.push_back(first + int(k));
    // Inserted from the front, each run where it belongs among the rows that stayed.
    if (!in_order) old_keys.clear();
    // Empty when the order was broken, so that every row of replacement is inserted.
    const QSet<QString>& stayed = old_keys;
    const int total = int(replacement.size());
    // j walks replacement and row the matching place in rows_. With A and B kept and A X Y B
    // wanted, A is passed over, X and Y go in at first + 1 and first + 2, and a change noted for B
    // at first + 1 moves to first + 3.
    for (int j = 0, row = first; j < total;) {
        if (stayed.contains(key(replacement[std::size_t(j)]))) {
            ++j;
            ++row;
            continue;
        }
        int end = j + 1;
        while (end < total && !stayed.contains(key(replacement[std::size_t(end)]))) ++end;
        beginInsertRows(QModelIndex(), row, row + (end - j) - 1);
        rows_.insert(rows_.begin() + row, replacement.begin() + j, replacement.begin() + end);
        endInsertRows();
        // Rows that stayed and said they changed now stand further down.
        for (int& at : changed)
            if (at >= row) at += end - j;
        row += end - j;
        j = end;
    }
    // Sent last, when the rows are complete and the noted numbers are final.
    for (const int row : changed) emit dataChanged(index(row, 0), index(row, column_count - 1));
}

// Null for a heading. Page and index are checked because, while replace_rows is removing rows,
// those still waiting may hold an index into the page's earlier points.
const PointListModel::Point* PointListModel::point_of(const Row& row) const {
    if (row.index < 0) return nullptr;
    const auto found = points_.find(row.page);
    if (found == points_.end() || row.index >= int(found->second.size())) return nullptr;
    return &found->second[std::size_t(row.index)];
}

// The pointer leads into points_, so it must not be kept across a reload of the model or of its
// page. page_index is written only when the row is a point.
const DocumentPoint* PointListModel::point_at(int row, int* page_index) const {
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    const Point* point = point_of(rows_[std::size_t(row)]);
    if (point && page_index) *page_index = rows_[std::size_t(row)].page;
    return point ? &point->point : nullptr;
}

// Needs page and id together, as an id is only a number on its page. Also -1 for a point that the
// filter hides.
int PointListModel::row_of(int page_index, const QString& id) const {
    for (int row = 0; row < int(rows_.size()); ++row)
        if (rows_[std::size_t(row)].index >= 0 && rows_[std::size_t(row)].page == page_index &&
            rows_[std::size_t(row)].id == id)
            return row;
    return -1;
}

QString PointListModel::heading_text(const Row& row) const {
    if (filter_.by_status) return status_text(all_statuses[row.group]);
    // Pages count from 0 inside and from 1 on screen: page 4 with the label "iv" reads "Page 5
    // (printed iv)", while the label "5", or none, gives "Page 5".
    const QString number = QString::number(row.page + 1);
    const QString label = labels_.value(row.page);
    return label.isEmpty() || label == number ? QStringLiteral("Page %1").arg(number)
                                              : QStringLiteral("Page %1 (printed %2)").arg(number, label);
}

int PointListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no rows below them.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PointListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant PointListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return column_titles.value(section);
    return QVariant();
}

Qt::ItemFlags PointListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headings are enabled but cannot be selected, so a selection holds points only.
    return point_at(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant PointListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return QVariant();
    const Row& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    const Point* each = point_of(row);
    // A heading has text and bold type in the first column's cell only; its other cells and roles
    // stay empty.
    if (!each) {
        if (column != id_column) return QVariant();
        if (role == Qt::DisplayRole) return heading_text(row);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    }
    const DocumentPoint& point = each->point;
    // These two roles answer the same in every column of a point's row, so a caller may ask any
    // cell.
    if (role == page_role) return row.page;
    if (role == id_role) return point.id;
    // A response that is blank, or only the dialog's header, reaches no customer output: the list
    // says so instead of showing the header as if it were an answer.
    const auto answered = [&] { return !customer_response(point.id, point.response).isEmpty(); };
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case id_column:
                    return point.id;
                case internal_column:
                    return first_line(point.internal);
                case response_column:
                    return answered() ? first_line(point.response) : no_response_text;
                case carry_column:
                    return point.carry == CarryState::None
                               ? QString()
                               : QStringLiteral("%1 (was %2)")
                                     .arg(carry_state_text(point.carry), point.previous_id);
                case status_column:
                    return status_text(point.status);
                case author_column:
                    return reviewer_text(point.created_by, point.edited_by);
                case kind_column:
                    return kind_text(point.kind);
            }
            return QVariant();
        case Qt::ToolTipRole:
            switch (column) {
                case id_column:
                case author_column:
                    return authorship_text(point.created_by, point.created_at, point.edited_by,
                                           point.edited_at);
                case internal_column:
                    return point.internal;
                case response_column:
                    return answered() ? point.response : QVariant();
                case status_column:
                    return point.customer_reply.isEmpty() ? QVariant() : point.customer_reply;
            }
            return QVariant();
        case Qt::ForegroundRole:
            if (point.carry == CarryState::NotFound && (column == carry_column || column == id_column))
                return QColor(176, 0, 0);
            if (point.carry == CarryState::TextChanged && column == carry_column) return QColor(160, 96, 0);
            // The column is tested first, so that the response is not examined for the other
            // cells.
            if (column == response_column && !answered())
                return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return QVariant();
        case Qt::FontRole:
            if (column == response_column && !answered()) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            return QVariant();
    }
    return QVariant();
}

}  // namespace tallimar
