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
#include <QTreeWidget>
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

constexpr int page_role = Qt::UserRole;
constexpr int id_role = Qt::UserRole + 1;
const QString no_response_text = QStringLiteral("no response");
constexpr int carry_column = 3;
constexpr int status_column = 4;
constexpr int author_column = 5;
constexpr int kind_column = 6;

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
    int from = 0;
    int to = int(text.size());
    if (to > shown_line_limit) {
        from = ranges.empty() ? 0 : std::max(0, ranges.front().first - shown_line_limit / 6);
        to = std::min(to, from + shown_line_limit);
    }
    QString html = from > 0 ? QStringLiteral("…") : QString();
    int at = from;
    for (auto [begin, end] : ranges) {
        begin = std::clamp(begin, from, to);
        end = std::clamp(end, from, to);
        if (begin >= end) continue;
        html += text.mid(at, begin - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style, text.mid(begin, end - begin).toHtmlEscaped());
        at = end;
    }
    html += text.mid(at, to - at).toHtmlEscaped();
    if (to < text.size()) html += QStringLiteral("… (%1 characters more)").arg(text.size() - to);
    return html;
}

}  // namespace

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
    point_list = new QTreeWidget(body);
    point_list->setColumnCount(7);
    point_list->setHeaderLabels(
        {"Point", "Internal remark", "Response", "Carry-over", "Status", "By", "Kind"});
    point_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    point_list->setContextMenuPolicy(Qt::CustomContextMenu);
    point_list->setRootIsDecorated(false);
    point_list->setUniformRowHeights(true);
    point_list->header()->setStretchLastSection(true);
    // The carry state, where there is one, right after the id: it says whether the point is where it
    // belongs.
    point_list->header()->moveSection(carry_column, 1);
    point_list->header()->moveSection(point_list->header()->visualIndex(status_column), 1);
    point_list->header()->moveSection(point_list->header()->visualIndex(kind_column), 2);
    point_list->installEventFilter(this);
    state_filter = new QComboBox(body);
    state_filter->addItem("All points");
    for (const CarryState state : filter_states) state_filter->addItem(carry_state_text(state));
    state_filter->setToolTip("Show only the points that the carrying over left in this state");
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

    connect(state_filter, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(status_filter, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(kind_filter, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(by_status, &QCheckBox::toggled, this, [this] { rebuild(); });
    connect(point_list, &QTreeWidget::customContextMenuRequested, this, &PointsPanel::show_context_menu);
    connect(carry_button, &QPushButton::clicked, this, &PointsPanel::carry_requested);
    const auto with_current = [this](auto signal) {
        return [this, signal] {
            int page = 0;
            QString id;
            if (point_of(point_list->currentItem(), &page, &id)) emit(this->*signal)(page, id);
        };
    };
    connect(place_button, &QPushButton::clicked, this, with_current(&PointsPanel::place_requested));
    connect(dismiss_button, &QPushButton::clicked, this, with_current(&PointsPanel::point_delete_requested));

    connect(filter_field, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(point_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        int page = 0;
        QString id;
        show_carry_detail();
        if (point_of(item, &page, &id)) emit point_selected(page, id);
    });
    connect(point_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        int page = 0;
        QString id;
        if (point_of(item, &page, &id)) emit point_opened(page, id);
    });
    for (const auto signal : {&ReviewSession::point_added, &ReviewSession::point_changed,
                              &ReviewSession::point_removed, &ReviewSession::point_status_changed})
        connect(&session_, signal, this, [this] { rebuild(); });
    connect(&session_, &ReviewSession::store_replaced, this, [this] { rebuild(); });
}

void PointsPanel::show_context_menu(const QPoint& pos) {
    int page = 0;
    QString id;
    if (!point_of(point_list->itemAt(pos), &page, &id)) return;
    const Json* points = session_.store().page(page);
    const PointStatus current = points && points->contains(id.toStdString())
                                    ? point_status(points->at(id.toStdString()))
                                    : PointStatus::Open;
    QMenu menu(this);
    menu.addAction("Open", this, [this, page, id] { emit point_opened(page, id); });
    QMenu* status_menu = menu.addMenu("Status");
    for (const PointStatus status : all_statuses) {
        QAction* action = status_menu->addAction(
            status_text(status), this, [this, page, id, status] { emit status_requested(page, id, status); });
        action->setCheckable(true);
        action->setChecked(status == current);
    }
    // The kind is set for every point selected, when the one clicked is among them.
    std::vector<std::pair<int, QString>> chosen;
    if (point_list->itemAt(pos)->isSelected())
        for (const QTreeWidgetItem* item : point_list->selectedItems()) {
            int each_page = 0;
            QString each_id;
            if (point_of(item, &each_page, &each_id)) chosen.emplace_back(each_page, each_id);
        }
    if (chosen.empty()) chosen.emplace_back(page, id);
    const PointKind current_kind = points && points->contains(id.toStdString())
                                       ? point_kind(points->at(id.toStdString()))
                                       : PointKind::Comment;
    QMenu* kind_menu = menu.addMenu(
        chosen.size() == 1 ? QStringLiteral("Kind") : QStringLiteral("Kind of %1 points").arg(chosen.size()));
    for (const PointKind kind : all_kinds) {
        QAction* action = kind_menu->addAction(kind_text(kind), this, [this, chosen, kind] {
            std::vector<ReviewSession::KindChange> changes;
            for (const auto& [each_page, each_id] : chosen) changes.push_back({each_page, each_id, kind});
            emit kinds_requested(changes);
        });
        action->setCheckable(chosen.size() == 1);
        action->setChecked(chosen.size() == 1 && kind == current_kind);
    }
    menu.addSeparator();
    menu.addAction("Delete…", this, [this, page, id] { emit point_delete_requested(page, id); });
    menu.exec(point_list->viewport()->mapToGlobal(pos));
}

void PointsPanel::add_tab(QWidget* page, const QString& title) { tabs->addTab(page, title); }

void PointsPanel::show_carry_detail() {
    int page = 0;
    QString id;
    const Json* record = nullptr;
    if (point_of(point_list->currentItem(), &page, &id))
        if (const Json* points = session_.store().page(page); points && points->contains(id.toStdString()))
            record = &points->at(id.toStdString());
    const CarryState state = record ? carry_state(*record) : CarryState::None;
    const QString reply = record ? customer_reply(*record) : QString();
    const QString thread = record ? thread_text(*record) : QString();
    carry_detail->setVisible(state != CarryState::None || !reply.isEmpty() || !thread.isEmpty());
    place_button->setVisible(state == CarryState::NotFound);
    dismiss_button->setVisible(state == CarryState::NotFound);
    if (state == CarryState::None && reply.isEmpty() && thread.isEmpty()) return;
    QStringList parts;
    if (state != CarryState::None) {
        QString html = QStringLiteral("<b>%1</b> was point %2 of %3")
                           .arg(carry_state_text(state).toHtmlEscaped(),
                                carry_text(*record, carry_key::previous_id).toHtmlEscaped(),
                                carry_text(*record, carry_key::previous_document).toHtmlEscaped());
        const QString before = carry_text(*record, carry_key::previous_text);
        const QString now = carry_text(*record, carry_key::new_text);
        if (state == CarryState::TextChanged || (state == CarryState::PlacedByHand && !now.isEmpty())) {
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

void PointsPanel::set_page_count(int page_count) {
    page_count_ = page_count;
    rebuild();
}

void PointsPanel::set_page_labels(const QStringList& labels) {
    page_labels_ = labels;
    rebuild();
}

bool PointsPanel::point_of(const QTreeWidgetItem* item, int* page_index, QString* id) {
    if (!item || item->data(0, id_role).isNull()) return false;
    *page_index = item->data(0, page_role).toInt();
    *id = item->data(0, id_role).toString();
    return true;
}

QTreeWidgetItem* PointsPanel::heading_row(const QString& text) {
    auto* heading = new QTreeWidgetItem(point_list, {text});
    heading->setFirstColumnSpanned(true);
    heading->setFlags(Qt::ItemIsEnabled);
    QFont bold = heading->font(0);
    bold.setBold(true);
    heading->setFont(0, bold);
    return heading;
}

QTreeWidgetItem* PointsPanel::point_row(int page_index, const DocumentPoint& point) {
    // A response that is blank, or only the dialog's header, reaches no customer output: the list
    // says so instead of showing the header as if it were an answer.
    const bool answered = !customer_response(point.id, point.response).isEmpty();
    auto* row = new QTreeWidgetItem(point_list, {point.id, first_line(point.internal),
                                                 answered ? first_line(point.response) : no_response_text});
    row->setData(0, page_role, page_index);
    row->setData(0, id_role, point.id);
    row->setText(status_column, status_text(point.status));
    row->setText(kind_column, kind_text(point.kind));
    if (!point.customer_reply.isEmpty()) row->setToolTip(status_column, point.customer_reply);
    if (point.carry != CarryState::None) {
        row->setText(carry_column,
                     QStringLiteral("%1 (was %2)").arg(carry_state_text(point.carry), point.previous_id));
        if (point.carry == CarryState::NotFound) {
            row->setForeground(carry_column, QColor(176, 0, 0));
            row->setForeground(0, QColor(176, 0, 0));
        } else if (point.carry == CarryState::TextChanged) {
            row->setForeground(carry_column, QColor(160, 96, 0));
        }
    }
    row->setText(author_column, reviewer_text(point.created_by, point.edited_by));
    const QString authorship =
        authorship_text(point.created_by, point.created_at, point.edited_by, point.edited_at);
    row->setToolTip(0, authorship);
    row->setToolTip(author_column, authorship);
    row->setToolTip(1, point.internal);
    if (answered) {
        row->setToolTip(2, point.response);
    } else {
        QFont italic = row->font(2);
        italic.setItalic(true);
        row->setFont(2, italic);
        row->setForeground(2, point_list->palette().brush(QPalette::Disabled, QPalette::Text));
    }
    return row;
}

void PointsPanel::rebuild() {
    // The row in hand stays current when it is still listed.
    int current_page = -1;
    QString current_id;
    point_of(point_list->currentItem(), &current_page, &current_id);

    const QSignalBlocker blocker(point_list);
    point_list->clear();
    QTreeWidgetItem* current = nullptr;
    const QString filter = filter_field->text();
    const std::vector<PagePoints> pages = document_points(session_.store(), page_count_);
    bool carried = false;
    bool authored = false;
    bool kinded = false;
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) {
            carried = carried || point.carry != CarryState::None;
            authored = authored || !point.created_by.isEmpty() || !point.edited_by.isEmpty();
            kinded = kinded || point.kind != PointKind::Comment;
        }
    state_filter->setVisible(carried);
    point_list->setColumnHidden(carry_column, !carried);
    // Points from before anyone was named in them have no column of names.
    point_list->setColumnHidden(author_column, !authored);
    // Nor a review of remarks only a column of "Comment".
    point_list->setColumnHidden(kind_column, !kinded);
    const int state_index = carried ? state_filter->currentIndex() : 0;
    const int status_index = status_filter->currentIndex();
    const int kind_index = kind_filter->currentIndex();
    std::vector<std::pair<int, const DocumentPoint*>> listed;
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) {
            if (!point_matches(point, filter)) continue;
            if (state_index > 0 && point.carry != filter_states[state_index - 1]) continue;
            if (status_index > 0 && point.status != all_statuses[status_index - 1]) continue;
            if (kind_index > 0 && point.kind != all_kinds[kind_index - 1]) continue;
            listed.emplace_back(page.page_index, &point);
        }
    const auto add = [&](int page_index, const DocumentPoint& point) {
        QTreeWidgetItem* row = point_row(page_index, point);
        if (page_index == current_page && point.id == current_id) current = row;
    };
    if (by_status->isChecked()) {
        // One heading per status, in the order of the statuses; the points in page order under it.
        for (const PointStatus status : all_statuses) {
            bool headed = false;
            for (const auto& [page_index, point] : listed) {
                if (point->status != status) continue;
                if (!headed) heading_row(status_text(status));
                headed = true;
                add(page_index, *point);
            }
        }
    } else {
        int heading_page = -1;
        for (const auto& [page_index, point] : listed) {
            if (page_index != heading_page) {
                heading_page = page_index;
                const QString number = QString::number(page_index + 1);
                const QString label = page_labels_.value(page_index);
                heading_row(label.isEmpty() || label == number
                                ? QStringLiteral("Page %1").arg(number)
                                : QStringLiteral("Page %1 (printed %2)").arg(number, label));
            }
            add(page_index, *point);
        }
    }
    if (current) point_list->setCurrentItem(current);
    show_carry_detail();
}

bool PointsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == point_list && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        int page = 0;
        QString id;
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) &&
            point_of(point_list->currentItem(), &page, &id)) {
            emit point_delete_requested(page, id);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace tallimar
