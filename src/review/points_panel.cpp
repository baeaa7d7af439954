#include "review/points_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/point_filter.h"
#include "review/review_session.h"
#include "view/clear_button.h"

namespace tallimar {

namespace {

constexpr int page_role = Qt::UserRole;
constexpr int id_role = Qt::UserRole + 1;
const QString no_response_text = QStringLiteral("no response");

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
    point_list->setColumnCount(3);
    point_list->setHeaderLabels({"Point", "Internal remark", "Response"});
    point_list->setRootIsDecorated(false);
    point_list->setUniformRowHeights(true);
    point_list->header()->setStretchLastSection(true);
    point_list->installEventFilter(this);
    layout->addWidget(point_list);
    setWidget(body);

    connect(filter_field, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(point_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        int page = 0;
        QString id;
        if (point_of(item, &page, &id)) emit point_selected(page, id);
    });
    connect(point_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        int page = 0;
        QString id;
        if (point_of(item, &page, &id)) emit point_opened(page, id);
    });
    for (const auto signal :
         {&ReviewSession::point_added, &ReviewSession::point_changed, &ReviewSession::point_removed})
        connect(&session_, signal, this, [this] { rebuild(); });
    connect(&session_, &ReviewSession::store_replaced, this, [this] { rebuild(); });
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

void PointsPanel::rebuild() {
    // The row in hand stays current when it is still listed.
    int current_page = -1;
    QString current_id;
    point_of(point_list->currentItem(), &current_page, &current_id);

    const QSignalBlocker blocker(point_list);
    point_list->clear();
    QTreeWidgetItem* current = nullptr;
    const QString filter = filter_field->text();
    for (const PagePoints& page : document_points(session_.store, page_count_)) {
        QTreeWidgetItem* heading = nullptr;
        for (const DocumentPoint& point : page.points) {
            if (!point_matches(point, filter)) continue;
            if (!heading) {
                const QString number = QString::number(page.page_index + 1);
                const QString label = page_labels_.value(page.page_index);
                heading = new QTreeWidgetItem(
                    point_list, {label.isEmpty() || label == number
                                     ? QStringLiteral("Page %1").arg(number)
                                     : QStringLiteral("Page %1 (printed %2)").arg(number, label)});
                heading->setFirstColumnSpanned(true);
                heading->setFlags(Qt::ItemIsEnabled);
                QFont bold = heading->font(0);
                bold.setBold(true);
                heading->setFont(0, bold);
            }
            // A response that is blank, or only the dialog's header, reaches no customer output:
            // the list says so instead of showing the header as if it were an answer.
            const bool answered = !customer_response(point.id, point.response).isEmpty();
            auto* row =
                new QTreeWidgetItem(point_list, {point.id, first_line(point.internal),
                                                 answered ? first_line(point.response) : no_response_text});
            row->setData(0, page_role, page.page_index);
            row->setData(0, id_role, point.id);
            row->setToolTip(1, point.internal);
            if (answered) {
                row->setToolTip(2, point.response);
            } else {
                QFont italic = row->font(2);
                italic.setItalic(true);
                row->setFont(2, italic);
                row->setForeground(2, point_list->palette().brush(QPalette::Disabled, QPalette::Text));
            }
            if (page.page_index == current_page && point.id == current_id) current = row;
        }
    }
    if (current) point_list->setCurrentItem(current);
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
