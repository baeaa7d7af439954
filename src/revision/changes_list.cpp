/*
 * Shows the result of a comparison as a tree, one heading per page of the new revision with its
 * changes below. Each row and heading stores an index into changes_, and choosing one turns that
 * index back into a page and a box for place_chosen. The tree and changes_ must therefore be
 * replaced together, as set_changes and clear_changes do. set_changes relies on lines grouped by
 * new page and on new_pages in ascending order.
 */
#include "revision/changes_list.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tallimar {

namespace {

// Under this role an item keeps the index of its change in changes_.lines.
constexpr int change_role = Qt::UserRole;
const QString nothing_compared =
    QStringLiteral("No revisions compared yet: \"Carry review to a new revision…\" lists here what changed.");

QString kind_text(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Added:
            return QStringLiteral("added");
        case ChangeKind::Removed:
            return QStringLiteral("removed");
        case ChangeKind::Changed:
            return QStringLiteral("changed");
    }
    return QString();
}

// Pages count from 0 inside and from 1 on screen. Page 4 labelled "iii" gives "Page 5 (printed
// iii)", labelled "5" just "Page 5"; value() returns an empty label for a page beyond the list,
// which also gives the plain form.
QString page_heading(int page, const QStringList& labels) {
    const QString number = QString::number(page + 1);
    const QString label = labels.value(page);
    return label.isEmpty() || label == number ? QStringLiteral("Page %1").arg(number)
                                              : QStringLiteral("Page %1 (printed %2)").arg(number, label);
}

}  // namespace

ChangesList::ChangesList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    summary = new QLabel(nothing_compared, this);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    compare_button = new QPushButton(this);
    compare_button->hide();
    layout->addWidget(compare_button);
    // The click is only passed on as a signal; whoever listens runs the comparison and hands the
    // result to set_changes.
    connect(compare_button, &QPushButton::clicked, this, &ChangesList::comparison_requested);
    change_list = new QTreeWidget(this);
    change_list->setColumnCount(2);
    change_list->setHeaderLabels({"Change", "Text"});
    change_list->setUniformRowHeights(true);
    change_list->header()->setStretchLastSection(true);
    layout->addWidget(change_list);
    const auto chosen = [this](QTreeWidgetItem* item) {
        // currentItemChanged passes null when no row is current any more.
        if (!item || item->data(0, change_role).isNull()) return;
        const LineChange& change = changes_.lines[std::size_t(item->data(0, change_role).toInt())];
        emit place_chosen(change.new_page, change.bounds);
    };
    connect(change_list, &QTreeWidget::itemActivated, this, chosen);
    // Moving through the list with the arrow keys thus shows each place in turn, while activating
    // asks again for the row that is already current.
    connect(change_list, &QTreeWidget::currentItemChanged, this, chosen);
}

void ChangesList::offer_comparison(const QString& previous_document) {
    compare_button->setText(QStringLiteral("Compare with %1").arg(previous_document));
    // An empty name withdraws the offer and leaves the summary as it was.
    compare_button->setVisible(!previous_document.isEmpty());
    if (!previous_document.isEmpty())
        summary->setText(
            QStringLiteral("The points of this document were carried over from %1: compare the two "
                           "to list what changed.")
                .arg(previous_document));
}

void ChangesList::clear_changes() {
    compare_button->hide();
    changes_ = {};
    change_list->clear();
    summary->setText(nothing_compared);
}

void ChangesList::set_changes(const RevisionChanges& changes, const QString& previous_document,
                              const QStringList& labels) {
    compare_button->hide();
    changes_ = changes;
    // changes_ already holds the new lines here, so a signal from an old row during the clearing
    // would look up its index in the wrong list.
    const QSignalBlocker blocker(change_list);
    change_list->clear();
    // Indexed by the value of ChangeKind, so the three kinds must keep the values 0 to 2.
    int counts[3] = {0, 0, 0};  // by kind, the lines of new pages left out
    std::size_t next_new_page = 0;
    QTreeWidgetItem* heading = nullptr;
    int heading_page = -1;
    bool all_new = false;
    for (std::size_t i = 0; i < changes_.lines.size(); ++i) {
        const LineChange& change = changes_.lines[i];
        if (change.new_page != heading_page) {
            heading_page = change.new_page;
            // Lines and new_pages both ascend by page, so one pass over new_pages is enough: with
            // new pages 2 and 5, a heading for page 4 steps past 2 and stops at 5, which is not
            // its own.
            while (next_new_page < changes_.new_pages.size() &&
                   changes_.new_pages[next_new_page] < heading_page)
                ++next_new_page;
            all_new = next_new_page < changes_.new_pages.size() &&
                      changes_.new_pages[next_new_page] == heading_page;
            const QString title = page_heading(heading_page, labels);
            heading =
                new QTreeWidgetItem(change_list, {all_new ? title + QStringLiteral(": new page") : title});
            // Spanning and expanding take effect only on an item already in a tree, which the
            // constructor above has seen to.
            heading->setFirstColumnSpanned(true);
            heading->setData(0, change_role, int(i));  // the page's first change
            QFont bold = heading->font(0);
            bold.setBold(true);
            heading->setFont(0, bold);
            // A new page starts folded, so its many added lines don't push the other changes out
            // of sight.
            heading->setExpanded(!all_new);
        }
        // Two changed lines elsewhere and a new page of 40 lines are summed up as 2 changed, 0
        // added and 1 new page.
        if (!all_new) ++counts[int(change.kind)];
        const QString text = change.kind == ChangeKind::Added ? change.new_text
                             : change.kind == ChangeKind::Removed
                                 ? change.old_text
                                 : change.old_text + QStringLiteral("  →  ") + change.new_text;
        auto* row = new QTreeWidgetItem(heading, {kind_text(change.kind), text});
        row->setData(0, change_role, int(i));
        row->setToolTip(1, text);
        if (change.kind == ChangeKind::Removed) row->setForeground(1, QColor(150, 0, 0));
    }
    summary->setText(changes_.lines.empty()
                         ? QStringLiteral("No text changed since %1.").arg(previous_document)
                         : QStringLiteral("Since %1: %2 lines changed, %3 added, %4 removed; %5 new pages.")
                               .arg(previous_document)
                               .arg(counts[int(ChangeKind::Changed)])
                               .arg(counts[int(ChangeKind::Added)])
                               .arg(counts[int(ChangeKind::Removed)])
                               .arg(changes_.new_pages.size()));
}

// Collected afresh from changes_ at each call. A page without word boxes has no entry, and removed
// lines add none, as compare_revisions gives them no boxes.
std::map<int, std::vector<QRectF>> ChangesList::marks() const {
    std::map<int, std::vector<QRectF>> marks;
    for (const LineChange& change : changes_.lines)
        for (const QRectF& box : change.word_boxes) marks[change.new_page].push_back(box);
    return marks;
}

}  // namespace tallimar
