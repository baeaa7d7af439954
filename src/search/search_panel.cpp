#include "search/search_panel.h"

#include "pdf/ocr_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "view/clear_button.h"

namespace tallimar {

namespace {

constexpr int hit_role = Qt::UserRole;  // a leaf's index in hits_
// A group's key: its document, or points_group_key for the remarks and responses. By it a query
// shown again finds the groups that the user had closed.
constexpr int group_role = Qt::UserRole + 2;
const QString points_group_key = QStringLiteral("\n points");

QString count_text(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(QLocale().toString(n), QLatin1String(n == 1 ? one : many));
}

// The line as one row shows it: a line break, a tab or another control character in a remark would
// break the row or vanish, so each becomes one space, which leaves the marks where they were.
QString one_row(QString line) {
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return line;
}

// prefix and line as rich text, the marked ranges of line in bold. Marks come from the index, but a
// range past the end of the line or over the one before it must not cut the text apart.
QString marked_html(const QString& prefix, const QString& line, std::vector<std::pair<int, int>> marks) {
    std::sort(marks.begin(), marks.end());
    // white-space:pre, as the page has the blanks; rich text would fold them into one.
    QString html = QStringLiteral("<span style=\"white-space:pre\">") + prefix.toHtmlEscaped();
    int at = 0;
    const int size = int(line.size());
    for (auto [begin, end] : marks) {
        begin = std::clamp(begin, at, size);
        end = std::clamp(end, begin, size);
        if (begin == end) continue;
        html += line.mid(at, begin - at).toHtmlEscaped() + QStringLiteral("<b>") +
                line.mid(begin, end - begin).toHtmlEscaped() + QStringLiteral("</b>");
        at = end;
    }
    return html + line.mid(at).toHtmlEscaped() + QStringLiteral("</span>");
}

QString place_text(const SearchHit& hit) {
    switch (hit.kind) {
        case SearchHit::Kind::Remark:
            return QStringLiteral("%1 – point %2 – remark: ").arg(hit.document, hit.point_id);
        case SearchHit::Kind::Response:
            return QStringLiteral("%1 – point %2 – response: ").arg(hit.document, hit.point_id);
        case SearchHit::Kind::Page:
            break;
    }
    const QString number = QString::number(hit.page_index + 1);
    QString place = QStringLiteral("p. ") + number;
    if (!hit.printed_page.isEmpty() && hit.printed_page != number)
        place += QStringLiteral(" (%1)").arg(hit.printed_page);
    if (!hit.clause.isEmpty()) place += QStringLiteral(" – ") + hit.clause;
    if (hit.recognized) place += QStringLiteral(" – ") + pdf::recognized_text_note;
    return place + QStringLiteral(": ");
}

// Draws a leaf's marked_text_role; one text document per painted row costs little, as only the
// rows in view are painted and uniform row heights spare the tree from measuring the others.
class MarkedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString html = index.data(SearchPanel::marked_text_role).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(item.font);
        document.setHtml(html);
        QAbstractTextDocumentLayout::PaintContext context;
        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        context.palette.setColor(QPalette::Text, item.palette.color(group, item.state & QStyle::State_Selected
                                                                               ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        // The same small inset from the cell's edge as the style gives plain text.
        const int inset = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = text_rect.adjusted(inset, 0, -inset, 0);
        const double top = area.top() + (area.height() - document.size().height()) / 2;
        painter->save();
        painter->setClipRect(area);
        painter->translate(area.left(), top);
        context.clip = QRectF(0, 0, area.width(), area.height());
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

const QString group_title_format = QStringLiteral("%1 (%2)");

// Whether two hits are the same place: the current row of a query shown again, with more hits.
bool same_place(const SearchHit& a, const SearchHit& b) {
    return a.kind == b.kind && a.document == b.document && a.page_index == b.page_index &&
           a.point_id == b.point_id && a.line == b.line;
}

}  // namespace

SearchPanel::SearchPanel(QWidget* parent) : QDockWidget(QStringLiteral("Search project"), parent) {
    setObjectName(QStringLiteral("search_panel"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    query_field = new QLineEdit(body);
    query_field->setPlaceholderText(QStringLiteral("Words, \"exact phrase\", prefix*"));
    add_clear_button_when_used(query_field);
    layout->addWidget(query_field);
    status_label = new QLabel(body);
    status_label->setWordWrap(true);
    // A failure's text names paths and says what the system said; none of it is markup.
    status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label);
    result_tree = new QTreeWidget(body);
    result_tree->setColumnCount(1);
    result_tree->setHeaderHidden(true);
    result_tree->setUniformRowHeights(true);
    result_tree->setItemDelegate(new MarkedTextDelegate(result_tree));
    layout->addWidget(result_tree, 1);
    setWidget(body);

    connect(query_field, &QLineEdit::textEdited, this, &SearchPanel::query_changed);
    // A single click opens a hit, and so do Enter and a double click: itemActivated comes with the
    // keys and with single-click styles, itemClicked with the mouse everywhere. choose() takes the
    // second signal of one gesture for the first.
    connect(result_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    connect(result_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { choose(item); });
}

void SearchPanel::choose(const QTreeWidgetItem* item) {
    // A copy: a receiver may show new results, which replaces hits_.
    const std::optional<SearchHit> hit = hit_of(item);
    if (!hit) return;
    const qsizetype at = item->data(0, hit_role).toLongLong();
    if (at == last_chosen_ && since_chosen_.isValid() &&
        since_chosen_.elapsed() < QApplication::doubleClickInterval())
        return;
    last_chosen_ = at;
    since_chosen_.start();
    emit hit_chosen(*hit);
}

void SearchPanel::show_results(const QString& query, const std::vector<SearchHit>& hits, bool) {
    // The same query again brings the same hits and more (the index has grown, or the rest came in):
    // the user's place in the tree stays. A new query starts at the top, every group open.
    const bool same_query = query == query_ && result_tree->topLevelItemCount() > 0;
    QSet<QString> closed;
    std::optional<SearchHit> current;
    // The row at the top of the view, when the user has scrolled: new hits may come above it.
    std::optional<SearchHit> top_hit;
    QString top_group;
    if (same_query) {
        for (int i = 0; i < result_tree->topLevelItemCount(); ++i)
            if (const QTreeWidgetItem* group = result_tree->topLevelItem(i); !group->isExpanded())
                closed.insert(group->data(0, group_role).toString());
        current = hit_of(result_tree->currentItem());
        if (result_tree->verticalScrollBar()->value() > 0)
            if (const QTreeWidgetItem* item = result_tree->itemAt(0, 0)) {
                top_hit = hit_of(item);
                if (!top_hit) top_group = item->data(0, group_role).toString();
            }
    }

    query_ = query;
    hits_ = hits;
    last_chosen_ = -1;
    result_tree->setUpdatesEnabled(false);
    result_tree->clear();

    struct Group {
        QTreeWidgetItem* item;
        QList<QTreeWidgetItem*> leaves;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> group_of_document;
    std::optional<Group> points;
    QTreeWidgetItem* current_item = nullptr;
    QTreeWidgetItem* top_item = nullptr;
    QFont group_font = result_tree->font();
    group_font.setBold(true);
    const auto new_group = [&](const QString& key) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, group_role, key);
        item->setFont(0, group_font);
        return Group{item, {}};
    };
    for (size_t i = 0; i < hits_.size(); ++i) {
        const SearchHit& hit = hits_[i];
        Group* group = nullptr;
        if (hit.kind == SearchHit::Kind::Page) {
            auto found = group_of_document.constFind(hit.document);
            if (found == group_of_document.cend()) {
                found = group_of_document.insert(hit.document, groups.size());
                groups.push_back(new_group(hit.document));
            }
            group = &groups[*found];
        } else {
            if (!points) points = new_group(points_group_key);
            group = &*points;
        }
        const QString place = place_text(hit);
        const QString line = one_row(hit.line);
        auto* leaf = new QTreeWidgetItem;
        leaf->setText(0, place + line);
        // Rich text, so that a line that looks like markup is shown as it is, and wrapped.
        leaf->setToolTip(0, QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped()));
        leaf->setData(0, hit_role, qsizetype(i));
        leaf->setData(0, marked_text_role, marked_html(place, line, hit.marks));
        group->leaves << leaf;
        if (current && !current_item && same_place(*current, hit)) current_item = leaf;
        if (top_hit && !top_item && same_place(*top_hit, hit)) top_item = leaf;
    }
    QList<QTreeWidgetItem*> top;
    for (Group& group : groups) {
        group.item->setText(0, group_title_format.arg(group.item->data(0, group_role).toString(),
                                                      QLocale().toString(group.leaves.size())));
        group.item->addChildren(group.leaves);
        top << group.item;
    }
    if (points) {
        points->item->setText(0, group_title_format.arg(QStringLiteral("Remarks and responses"),
                                                        QLocale().toString(points->leaves.size())));
        points->item->addChildren(points->leaves);
        top << points->item;
    }
    result_tree->addTopLevelItems(top);
    for (QTreeWidgetItem* group : top) {
        const QString key = group->data(0, group_role).toString();
        group->setExpanded(!closed.contains(key));
        if (!top_item && !top_group.isEmpty() && key == top_group) top_item = group;
    }
    if (current_item) result_tree->setCurrentItem(current_item);
    if (top_item)
        result_tree->scrollToItem(top_item, QAbstractItemView::PositionAtTop);
    else if (!same_query)
        result_tree->scrollToTop();
    result_tree->setUpdatesEnabled(true);
}

std::optional<SearchHit> SearchPanel::hit_of(const QTreeWidgetItem* item) const {
    if (!item) return std::nullopt;
    bool ok = false;
    const qsizetype at = item->data(0, hit_role).toLongLong(&ok);
    if (!ok || at < 0 || at >= qsizetype(hits_.size())) return std::nullopt;
    return hits_[size_t(at)];
}

void SearchPanel::show_progress(const IndexProgress& progress, int hit_count, bool query_empty) {
    const QLocale locale;
    QString text;
    if (!progress.failure.isEmpty()) {
        text = QStringLiteral("The search index cannot be kept: %1").arg(progress.failure);
    } else if (!progress.ready) {
        text = QStringLiteral("Indexing: %1 of %2")
                   .arg(locale.toString(progress.documents_done),
                        count_text(progress.documents, "document", "documents"));
        // Before the first document is opened its pages are not known: no "page 0 of 0".
        if (progress.pages > 0)
            text += QStringLiteral(", page %1 of %2")
                        .arg(locale.toString(progress.pages_done), locale.toString(progress.pages));
        if (!query_empty && hit_count > 0)
            text = count_text(hit_count, "hit", "hits") + QStringLiteral(" so far · ") + text;
    } else if (query_empty) {
        text = QStringLiteral("Index ready: ") + count_text(progress.documents, "document", "documents");
    } else {
        text = hit_count > 0 ? count_text(hit_count, "hit", "hits") : QStringLiteral("No hits");
    }
    status_label->setText(text);
}

void SearchPanel::focus_query() {
    show();
    raise();
    // A floating panel is a window of its own.
    if (isFloating()) activateWindow();
    query_field->setFocus(Qt::ShortcutFocusReason);
    query_field->selectAll();
}

}  // namespace tallimar
