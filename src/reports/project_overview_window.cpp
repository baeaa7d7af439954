/*
 * Shows a ProjectOverview as a table with one row per document and a line of totals below.
 * show_overview fills the rows anew each time and marks superseded documents with a data role on
 * their first cell. The context menu later reads that mark to decide whether a row has anything to
 * offer. The window changes nothing in the project itself: it emits document_chosen and
 * include_again with the file name and leaves the work to whoever is connected.
 */
#include "reports/project_overview_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "review/status_mark.h"

namespace tallimar {

namespace {

constexpr char include_again_text[] = "Include in reports again";
// Holds the name of the newer revision on the item of column 0; an empty value means the row is
// not superseded.
constexpr int superseded_role = Qt::UserRole + 1;

// A document's points as one bar, a stretch per status as long as its share; a closed stretch is
// hatched, so that the bar reads in grey print too.
class StatusBar : public QWidget {
public:
    // The counts are copied, so the bar can repaint long after the overview it was made from is
    // gone.
    StatusBar(const StatusCounts& counts, int total, QWidget* parent)
        : QWidget(parent), counts_(counts), total_(total) {
        setMinimumSize(160, 18);
        setToolTip(ProjectOverviewWindow::counts_text(counts, total));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The inset keeps the outline inside the widget: at the minimum size of 160 by 18 the area
        // is 156 by 12.
        const QRect area = rect().adjusted(2, 3, -2, -3);
        painter.setPen(QPen(Qt::darkGray, 1));
        painter.drawRect(area);
        // Without points only the empty frame is drawn, and the division by total_ below is never
        // reached.
        if (total_ == 0) return;
        double x = area.left();
        for (const PointStatus status : all_statuses) {
            const int count = counts_[std::size_t(status)];
            if (count == 0) continue;
            // Worked out in floating point so that the stretches join without rounding gaps: 1
            // point of 3 in an area 156 wide takes 52. They fill the area exactly when total_ is
            // the sum of counts_.
            const double width = double(area.width()) * count / total_;
            const QRectF part(x, area.top(), width, area.height());
            painter.fillRect(part, dot_colour(dot_mark(status)));
            if (status == PointStatus::Closed) painter.fillRect(part, QBrush(Qt::darkGray, Qt::BDiagPattern));
            x += width;
        }
    }

private:
    StatusCounts counts_;
    int total_;
};

}  // namespace

QString ProjectOverviewWindow::counts_text(const StatusCounts& counts, int total) {
    // Decided by total alone, so total has to be the sum of counts; statuses without points are
    // left out of the list below.
    if (total == 0) return QStringLiteral("no points");
    QStringList parts;
    for (const PointStatus status : all_statuses)
        if (counts[std::size_t(status)] > 0)
            parts << QStringLiteral("%1 %2")
                         .arg(counts[std::size_t(status)])
                         .arg(status_text(status).toLower());
    return parts.join(QStringLiteral(", "));
}

ProjectOverviewWindow::ProjectOverviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("project_overview");
    setWindowTitle("Project overview");
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    document_list = new QTableWidget(0, 4, this);
    document_list->setHorizontalHeaderLabels({"Document", "Reviewed", "Points", "By status"});
    document_list->verticalHeader()->hide();
    document_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    document_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    document_list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(document_list, 1);
    totals = new QLabel(this);
    layout->addWidget(totals);
    // Any cell of a row may be activated, but the file name is always taken from column 0.
    connect(document_list, &QTableWidget::cellActivated, this, [this](int row, int) {
        if (QTableWidgetItem* item = document_list->item(row, 0)) emit document_chosen(item->text());
    });
    document_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a table the position arrives in viewport coordinates, which is what rowAt expects and
    // why the viewport does the mapping to the screen. Below the last row rowAt gives -1.
    connect(document_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = document_list->rowAt(at.y());
        if (row < 0) return;
        // context_menu_for hands over ownership. exec returns only when the menu has closed, so
        // the menu can be deleted at the end of this handler instead of piling up under the table.
        std::unique_ptr<QMenu> menu(context_menu_for(row));
        if (menu) menu->exec(document_list->viewport()->mapToGlobal(at));
    });
}

QMenu* ProjectOverviewWindow::context_menu_for(int row) {
    const QTableWidgetItem* item = document_list->item(row, 0);
    if (!item || item->data(superseded_role).toString().isEmpty()) return nullptr;
    auto* menu = new QMenu(document_list);
    // The name is copied because a receiver of include_again may refill the table, which deletes
    // the item.
    const QString document = item->text();
    connect(menu->addAction(include_again_text), &QAction::triggered, this,
            [this, document] { emit include_again(document); });
    return menu;
}

void ProjectOverviewWindow::show_overview(const ProjectOverview& overview) {
    // Rows are refilled with new items, which the table owns, rather than edited. A row that was
    // superseded at the last showing so loses its grey text and its superseded_role.
    document_list->setRowCount(int(overview.documents.size()));
    for (int row = 0; row < int(overview.documents.size()); ++row) {
        const DocumentOverview& document = overview.documents[std::size_t(row)];
        document_list->setItem(row, 0, new QTableWidgetItem(document.document));
        document_list->setItem(
            row, 1, new QTableWidgetItem(document.reviewed ? QStringLiteral("✓ reviewed") : QString()));
        document_list->setItem(row, 2, new QTableWidgetItem(QString::number(document.total)));
        document_list->setCellWidget(row, 3, new StatusBar(document.counts, document.total, document_list));
        document_list->item(row, 0)->setToolTip(counts_text(document.counts, document.total));
        if (!document.superseded_by.isEmpty()) {
            // Joined to an existing mark, the cell reads "✓ reviewed · superseded by B.pdf";
            // without one, only the note.
            const QString note = QStringLiteral("superseded by %1").arg(document.superseded_by);
            QTableWidgetItem* reviewed = document_list->item(row, 1);
            reviewed->setText(reviewed->text().isEmpty() ? note
                                                         : reviewed->text() + QStringLiteral(" · ") + note);
            document_list->item(row, 0)->setData(superseded_role, document.superseded_by);
            document_list->item(row, 0)->setToolTip(
                QStringLiteral("Superseded by %1: left out of the reports and the totals")
                    .arg(document.superseded_by));
            // Column 3 holds a cell widget and no item, so item() would give null there; the loop
            // stops at column 2.
            for (int column = 0; column < 3; ++column)
                document_list->item(row, column)
                    ->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            document_list->cellWidget(row, 3)->setEnabled(false);
        }
    }
    // Only now do the columns have the contents they are measured by.
    document_list->resizeColumnsToContents();
    // The number of documents includes the superseded ones, while the points and their split leave
    // them out.
    totals->setText(QStringLiteral("%1 documents, %2 points: %3")
                        .arg(overview.documents.size())
                        .arg(overview.total)
                        .arg(counts_text(overview.totals, overview.total)));
}

}  // namespace tallimar
