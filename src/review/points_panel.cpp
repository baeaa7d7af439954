/*
 * Builds the dock that lists a document's points and keeps it in step with the review session.
 * Session signals, page settings and filter changes go through update, which runs a change on the
 * model, puts the current row back and then fits columns, filter box and detail label to the
 * result. User actions go the other way: point_of turns a row into a page and an id, and these
 * leave as signals, so the panel itself writes to no record. The flag updating_ keeps row moves
 * made inside update from going out as selections, and restored_ spares a full reload after a
 * single point was restored.
 */
#include "review/points_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/line_match.h"
#include "review/point_author.h"
#include "review/point_filter.h"
#include "review/point_thread.h"
#include "review/review_session.h"
#include "view/clear_button.h"

namespace tallimar {

namespace {

constexpr int carry_column = PointListModel::carry_column;
constexpr int status_column = PointListModel::status_column;
constexpr int kind_column = PointListModel::kind_column;
constexpr int author_column = PointListModel::author_column;

// The states the list can be kept to, in the order the filter offers them.
constexpr CarryState filter_states[] = {CarryState::Carried, CarryState::TextChanged, CarryState::NotFound,
                                        CarryState::PlacedByHand};

// The most characters of a line the detail shows: a label laid out with a whole page of words
// would hold the window.
constexpr int shown_line_limit = 1200;

// text with the given ranges marked in the given style, for a rich-text label. A longer text than
// shown_line_limit shows that many characters from a little before its first marked range, with
// "…" where it was cut.
QString marked(const QString& text, const TextRanges& ranges, const QString& style) {
    // The window is cut in positions of the raw text, before any escaping, because the ranges
    // count raw characters. With 5000 characters and a first range at 2000, from is 2000 - 1200 /
    // 6 = 1800 and to is 3000.
    int from = 0;
    int to = int(text.size());
    if (to > shown_line_limit) {
        from = ranges.empty() ? 0 : std::max(0, ranges.front().first - shown_line_limit / 6);
        to = std::min(to, from + shown_line_limit);
    }
    QString html = from > 0 ? QStringLiteral("…") : QString();
    // Everything before at is already written. The ranges must come in rising order without
    // overlap, since the plain text between two of them runs from at to the next begin.
    int at = from;
    for (auto [begin, end] : ranges) {
        // A range outside the window shrinks to nothing here and is skipped; one across its edge
        // keeps the part inside.
        begin = std::clamp(begin, from, to);
        end = std::clamp(end, from, to);
        if (begin >= end) continue;
        // Each piece is escaped by itself, so that a "<" in the text stays a character while the
        // span tags around it still work.
        html += text.mid(at, begin - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style, text.mid(begin, end - begin).toHtmlEscaped());
        at = end;
    }
    html += text.mid(at, to - at).toHtmlEscaped();
    // Counts only what was cut at the end, 5000 - 3000 = 2000 in the example above; a cut at the
    // start shows as the leading "…" alone.
    if (to < text.size()) html += QStringLiteral("… (%1 characters more)").arg(text.size() - to);
    return html;
}

}  // namespace

// The widgets are made and filled first and connected last: the first item added to an empty combo
// box already changes its current index, which would otherwise run apply_filter on a half-built
// panel.
PointsPanel::PointsPanel(ReviewSession& session, QWidget* parent)
    : QDockWidget("Points", parent), session_(session) {
    setObjectName("points_panel");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    filter_field = new QLineEdit(body);
    filter_field->setPlaceholderText("Filter points");
    add_clear_button_when_used(filter_field);
    layout->addWidget(filter_field);
    point_list = new QTreeView(body);
    point_model = new PointListModel(this);
    point_list->setModel(point_model);
    point_list->setItemsExpandable(false);
    point_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    point_list->setContextMenuPolicy(Qt::CustomContextMenu);
    point_list->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them, which keeps long lists quick; it holds
    // only while no row needs a different height.
    point_list->setUniformRowHeights(true);
    point_list->header()->setStretchLastSection(true);
    // The carry state, where there is one, right after the id: it says whether the point is where it
    // belongs.
    point_list->header()->moveSection(carry_column, 1);
    // moveSection takes visual positions, and the move before has shifted the columns, so the
    // present position is looked up. Status goes to 1 and kind to 2, which pushes the carry state
    // to 3.
    point_list->header()->moveSection(point_list->header()->visualIndex(status_column), 1);
    point_list->header()->moveSection(point_list->header()->visualIndex(kind_column), 2);
    point_list->installEventFilter(this);
    state_filter = new QComboBox(body);
    // The entry for everything takes index 0, so entry n stands for filter_states[n - 1]. The
    // status and kind boxes are built the same way, and apply_filter counts on it.
    state_filter->addItem("All points");
    for (const CarryState state : filter_states) state_filter->addItem(carry_state_text(state));
    state_filter->setToolTip("Show only the points that the carrying over left in this state");
    // Stays hidden until update finds carried points in the model.
    state_filter->hide();
    layout->addWidget(state_filter);
    auto* status_row = new QHBoxLayout;
    status_filter = new QComboBox(body);
    status_filter->addItem("All statuses");
    for (const PointStatus status : all_statuses) status_filter->addItem(status_text(status));
    status_filter->setToolTip("Show only the points of this status with the customer");
    status_row->addWidget(status_filter, 1);
    by_status = new QCheckBox("By status", body);
    by_status->setToolTip("List the points under their statuses instead of their pages");
    status_row->addWidget(by_status);
    layout->addLayout(status_row);
    kind_filter = new QComboBox(body);
    kind_filter->addItem("All kinds");
    for (const PointKind kind : all_kinds) kind_filter->addItem(kind_text(kind));
    kind_filter->setToolTip("Show only the points of this kind");
    layout->addWidget(kind_filter);
    layout->addWidget(point_list);
    carry_detail = new QLabel(body);
    carry_detail->setWordWrap(true);
    carry_detail->setTextFormat(Qt::RichText);
    carry_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    carry_detail->hide();
    layout->addWidget(carry_detail);
    auto* buttons = new QHBoxLayout;
    place_button = new QPushButton("Place on page", body);
    place_button->setToolTip("Then click on the page where this point belongs");
    dismiss_button = new QPushButton("Dismiss", body);
    dismiss_button->setToolTip("Delete this point: its text is no longer in this revision");
    place_button->hide();
    dismiss_button->hide();
    buttons->addWidget(place_button);
    buttons->addWidget(dismiss_button);
    layout->addLayout(buttons);
    carry_button = new QPushButton("Carry review to a new revision…", body);
    carry_button->setToolTip("Carry these points to the same text in a new revision of this document");
    layout->addWidget(carry_button);
    tabs = new QTabWidget(this);
    tabs->addTab(body, "Points");
    setWidget(tabs);

    connect(state_filter, &QComboBox::currentIndexChanged, this, &PointsPanel::apply_filter);
    connect(status_filter, &QComboBox::currentIndexChanged, this, &PointsPanel::apply_filter);
    connect(kind_filter, &QComboBox::currentIndexChanged, this, &PointsPanel::apply_filter);
    connect(by_status, &QCheckBox::toggled, this, &PointsPanel::apply_filter);
    connect(point_list, &QTreeView::customContextMenuRequested, this, &PointsPanel::show_context_menu);
    connect(carry_button, &QPushButton::clicked, this, &PointsPanel::carry_requested);
    // Makes a slot that looks up the current row at the moment of the click and sends the given
    // signal for it. On a heading, or with no current row, nothing is sent.
    const auto with_current = [this](auto signal) {
        return [this, signal] {
            int page = 0;
            QString id;
            if (point_of(point_list->currentIndex(), &page, &id)) emit(this->*signal)(page, id);
        };
    };
    connect(place_button, &QPushButton::clicked, this, with_current(&PointsPanel::place_requested));
    connect(dismiss_button, &QPushButton::clicked, this, with_current(&PointsPanel::point_delete_requested));

    connect(filter_field, &QLineEdit::textChanged, this, &PointsPanel::apply_filter);
    // The selection model belongs to the model set on the view, so this must come after setModel.
    // The detail is refreshed even while updating_ is set; only the signal is held back.
    connect(point_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                show_carry_detail();
                int page = 0;
                QString id;
                if (!updating_ && point_of(index, &page, &id)) emit point_selected(page, id);
            });
    connect(point_list, &QTreeView::activated, this, [this](const QModelIndex& index) {
        int page = 0;
        QString id;
        if (point_of(index, &page, &id)) emit point_opened(page, id);
    });
    connect(point_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { span_headings(first, last); });
    // A reset makes the view forget its spans, so every row is looked at again. In an empty model
    // the last row is -1 and nothing is done.
    connect(point_model, &QAbstractItemModel::modelReset, this,
            [this] { span_headings(0, point_model->rowCount() - 1); });
    // Rows put in place at once: the headings that stayed keep their spans, the new ones take one.
    connect(point_model, &QAbstractItemModel::layoutChanged, this,
            [this] { span_headings(0, point_model->rowCount() - 1); });
    // Each change of a point re-reads its page only.
    for (const auto signal : {&ReviewSession::point_added, &ReviewSession::point_changed,
                              &ReviewSession::point_removed, &ReviewSession::point_status_changed})
        connect(&session_, signal, this, [this](int page_index) {
            update([&] { point_model->reload_page(session_.store(), page_index); });
        });
    connect(&session_, &ReviewSession::point_restored, this, [this](int page_index) {
        restored_ = true;
        update([&] { point_model->reload_page(session_.store(), page_index); });
    });
    connect(&session_, &ReviewSession::store_replaced, this, [this] {
        // exchange reads and clears the flag in one step, so one point_restored covers one
        // store_replaced. The next replacement without a restored point before it reloads the
        // whole list.
        if (std::exchange(restored_, false)) return;
        update([&] { point_model->reload(session_.store()); });
    });
}

// A row for which the model has no point is taken as a heading. Rows already spanned are left
// alone, so the call can be repeated over the whole list.
void PointsPanel::span_headings(int first, int last) {
    for (int row = first; row <= last; ++row)
        if (!point_model->point_at(row) && !point_list->isFirstColumnSpanned(row, QModelIndex()))
            point_list->setFirstColumnSpanned(row, QModelIndex(), true);
}

// The current row is remembered by page and id, because the change may give it another row number.
// This and apply_filter can call each other: the second pass starts from the new any_carried
// value, so it ends there as long as setting a filter leaves that value as it is.
template <typename Change>
void PointsPanel::update(Change change) {
    // The row in hand stays current when it is still listed.
    int current_page = -1;
    QString current_id;
    point_of(point_list->currentIndex(), &current_page, &current_id);
    const bool carried = point_model->any_carried();
    updating_ = true;
    change();
    int page = -1;
    QString id;
    // The view may have kept the point by itself, and then nothing moves. Otherwise the point is
    // looked up again, and if it is gone, or no point was current before, the current row is
    // cleared. NoUpdate leaves the selection as it is.
    if (!point_of(point_list->currentIndex(), &page, &id) || page != current_page || id != current_id) {
        const int row = current_id.isNull() ? -1 : point_model->row_of(current_page, current_id);
        point_list->selectionModel()->setCurrentIndex(row < 0 ? QModelIndex() : point_model->index(row, 0),
                                                      QItemSelectionModel::NoUpdate);
    }
    // Cleared only after the current row is back in place; earlier, that move would go out as
    // point_selected.
    updating_ = false;
    state_filter->setVisible(point_model->any_carried());
    point_list->setColumnHidden(carry_column, !point_model->any_carried());
    // Points from before anyone was named in them have no column of names.
    point_list->setColumnHidden(author_column, !point_model->any_authored());
    // Nor a review of remarks only a column of "Comment".
    point_list->setColumnHidden(kind_column, !point_model->any_kinded());
    // The carry state filter counts only while there are carried points.
    if (carried != point_model->any_carried() && state_filter->currentIndex() > 0) apply_filter();
    // Needed even when the row stayed the same: its record may have changed, and currentChanged
    // does not fire for that.
    show_carry_detail();
}

// Builds the whole filter anew from the widgets each time, so a box set back to its first entry
// leaves its field unset. The carry state is left out without carried points, because its box is
// hidden then and the user could not see what empties the list.
void PointsPanel::apply_filter() {
    PointListModel::Filter filter;
    filter.text = filter_field->text();
    if (const int index = state_filter->currentIndex(); index > 0 && point_model->any_carried())
        filter.carry = filter_states[index - 1];
    // Index 2 of the status box is all_statuses[1], Accepted.
    if (const int index = status_filter->currentIndex(); index > 0) filter.status = all_statuses[index - 1];
    if (const int index = kind_filter->currentIndex(); index > 0) filter.kind = all_kinds[index - 1];
    filter.by_status = by_status->isChecked();
    update([&] { point_model->set_filter(filter); });
}

void PointsPanel::show_context_menu(const QPoint& pos) {
    int page = 0;
    QString id;
    const QModelIndex clicked = point_list->indexAt(pos);
    // A heading or the empty space below the rows opens no menu.
    if (!point_of(clicked, &page, &id)) return;
    // The page may have no points in the store, or not this one; the status then counts as Open
    // and the kind as Comment.
    const Json* points = session_.store().page(page);
    const PointStatus current = points && points->contains(id.toStdString())
                                    ? point_status(points->at(id.toStdString()))
                                    : PointStatus::Open;
    QMenu menu(this);
    menu.addAction("Open", this, [this, page, id] { emit point_opened(page, id); });
    // The status and the kind are set for every point selected, when the one clicked is among them.
    std::vector<std::pair<int, QString>> chosen;
    // A click outside the selection concerns the clicked point alone, and the selected ones are
    // left out.
    if (point_list->selectionModel()->isSelected(clicked)) {
        QModelIndexList rows = point_list->selectionModel()->selectedRows();
        // selectedRows promises no order; model indexes sort by row first, so the changes go out
        // in the order of the list.
        std::sort(rows.begin(), rows.end());
        for (const QModelIndex& row : rows) {
            int each_page = 0;
            QString each_id;
            // Headings caught in the selection drop out here, so the number in the menu titles
            // counts points and not rows.
            if (point_of(row, &each_page, &each_id)) chosen.emplace_back(each_page, each_id);
        }
    }
    if (chosen.empty()) chosen.emplace_back(page, id);
    QMenu* status_menu =
        menu.addMenu(chosen.size() == 1 ? QStringLiteral("Status")
                                        : QStringLiteral("Status of %1 points").arg(chosen.size()));
    for (const PointStatus status : all_statuses) {
        QAction* action = status_menu->addAction(status_text(status), this, [this, page, id, chosen, status] {
            // A single point goes out by status_requested without a date; several go out together
            // in one signal, each with today's date.
            if (chosen.size() == 1) {
                emit status_requested(page, id, status);
                return;
            }
            std::vector<ReviewSession::StatusChange> changes;
            for (const auto& [each_page, each_id] : chosen)
                changes.push_back({each_page, each_id, status, std::nullopt, QDate::currentDate()});
            emit statuses_requested(changes);
        });
        // Only one point has one status to tick; several may differ, so their menu shows no tick.
        // The kind menu keeps to the same rule.
        action->setCheckable(chosen.size() == 1);
        action->setChecked(chosen.size() == 1 && status == current);
    }
    const PointKind current_kind = points && points->contains(id.toStdString())
                                       ? point_kind(points->at(id.toStdString()))
                                       : PointKind::Comment;
    QMenu* kind_menu = menu.addMenu(
        chosen.size() == 1 ? QStringLiteral("Kind") : QStringLiteral("Kind of %1 points").arg(chosen.size()));
    for (const PointKind kind : all_kinds) {
        // Unlike the status, the kind uses the same signal for one point and for several.
        QAction* action = kind_menu->addAction(kind_text(kind), this, [this, chosen, kind] {
            std::vector<ReviewSession::KindChange> changes;
            for (const auto& [each_page, each_id] : chosen) changes.push_back({each_page, each_id, kind});
            emit kinds_requested(changes);
        });
        action->setCheckable(chosen.size() == 1);
        action->setChecked(chosen.size() == 1 && kind == current_kind);
    }
    menu.addSeparator();
    // Acts on the clicked point only, even when several are selected.
    menu.addAction("Delete…", this, [this, page, id] { emit point_delete_requested(page, id); });
    // The position of a context menu in a scrolling view counts from its viewport, so it is mapped
    // from there and not from the list, whose header would shift it.
    menu.exec(point_list->viewport()->mapToGlobal(pos));
}

void PointsPanel::add_tab(QWidget* page, const QString& title) { tabs->addTab(page, title); }

// Reads the current point's record from the session's store and composes up to four parts in rich
// text: the carrying over, the customer's last reply, the reopening and the whole thread. Text
// taken from the record is escaped on its way in, since the label would read it as markup.
void PointsPanel::show_carry_detail() {
    int page = 0;
    QString id;
    const Json* record = nullptr;
    if (point_of(point_list->currentIndex(), &page, &id))
        if (const Json* points = session_.store().page(page); points && points->contains(id.toStdString()))
            record = &points->at(id.toStdString());
    const CarryState state = record ? carry_state(*record) : CarryState::None;
    const QString reply = record ? customer_reply(*record) : QString();
    const QString thread = record ? thread_text(*record) : QString();
    carry_detail->setVisible(state != CarryState::None || !reply.isEmpty() || !thread.isEmpty());
    place_button->setVisible(state == CarryState::NotFound);
    dismiss_button->setVisible(state == CarryState::NotFound);
    // This also covers a missing record, for which all three are empty, so the code below can use
    // the record without a check.
    if (state == CarryState::None && reply.isEmpty() && thread.isEmpty()) return;
    QStringList parts;
    if (state != CarryState::None) {
        QString html = QStringLiteral("<b>%1</b> was point %2 of %3")
                           .arg(carry_state_text(state).toHtmlEscaped(),
                                carry_text(*record, carry_key::previous_id).toHtmlEscaped(),
                                carry_text(*record, carry_key::previous_document).toHtmlEscaped());
        const QString before = carry_text(*record, carry_key::previous_text);
        const QString now = carry_text(*record, carry_key::new_text);
        // A point placed by hand is compared only when a new text was recorded for it; otherwise
        // the old text alone is shown, as for the remaining states.
        if (state == CarryState::TextChanged || (state == CarryState::PlacedByHand && !now.isEmpty())) {
            // The first ranges count in the old text and the second in the new one, so each must
            // be marked in its own text.
            const auto [gone, put_in] = changed_words(before, now);
            html += QStringLiteral("<br>Before: %1<br>Now: %2")
                        .arg(marked(before, gone, "color:#b00000; text-decoration:line-through"),
                             marked(now, put_in, "color:#006000; font-weight:bold; background:#d8f0d8"));
        } else if (!before.isEmpty()) {
            html += QStringLiteral("<br>It stood on: %1").arg(marked(before, {}, QString()));
        }
        if (state == CarryState::NotFound)
            html += QStringLiteral(
                "<br><i>Its text is not in this revision: place it on the page where it belongs, or dismiss "
                "it. "
                "Until then the customer's outputs leave it out.</i>");
        parts << html;
    }
    if (!reply.isEmpty()) {
        const QDate date = status_date(*record);
        // Escaping comes before the line breaks are put in; the other way round the <br> tags
        // would show as text.
        parts << QStringLiteral("<b>%1</b>, customer reply%2: %3")
                     .arg(status_text(point_status(*record)),
                          date.isValid() ? QStringLiteral(" of %1").arg(date.toString(Qt::ISODate))
                                         : QString(),
                          reply.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    }
    if (const QString reopened = reopened_note(*record); !reopened.isEmpty())
        parts << QStringLiteral("<b>Open</b>: %1").arg(reopened.toHtmlEscaped());
    if (!thread.isEmpty())
        parts << QStringLiteral("<b>With the customer</b><br>%1")
                     .arg(thread.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    carry_detail->setText(parts.join(QStringLiteral("<br><br>")));
}

// An unchanged count returns at once, which spares rebuilding the list. Count and labels are kept
// and handed over together, so the two setters can be called in either order.
void PointsPanel::set_page_count(int page_count) {
    if (page_count == page_count_) return;
    page_count_ = page_count;
    update([&] { point_model->set_pages(session_.store(), page_count_, page_labels_); });
}

void PointsPanel::set_page_labels(const QStringList& labels) {
    if (labels == page_labels_) return;
    page_labels_ = labels;
    update([&] { point_model->set_pages(session_.store(), page_count_, page_labels_); });
}

// Only the row of the index counts, so any column will do. On false the id is left untouched, and
// update relies on this to tell by a null id that no point was current.
bool PointsPanel::point_of(const QModelIndex& index, int* page_index, QString* id) const {
    if (!index.isValid()) return false;
    const DocumentPoint* point = point_model->point_at(index.row(), page_index);
    if (!point) return false;
    *id = point->id;
    return true;
}

// Sees the keys of the list before the list does. Returning true keeps a handled key from it;
// without a current point the key goes on as usual. Backspace counts too, as it is the delete key
// on Mac keyboards.
bool PointsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == point_list && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        int page = 0;
        QString id;
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) &&
            point_of(point_list->currentIndex(), &page, &id)) {
            emit point_delete_requested(page, id);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace tallimar
