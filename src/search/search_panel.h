#pragma once

#include <QDockWidget>
#include <QElapsedTimer>
#include <QString>
#include <optional>
#include <vector>

#include "search/project_indexer.h"
#include "search/search_index.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallimar {

// The dock of "Search project…": a field for the query, how far the index has come, and the hits
// grouped by document, then the remarks and responses. It only shows what it is given; whoever
// owns the index searches as query_changed comes in.
class SearchPanel : public QDockWidget {
    Q_OBJECT

public:
    explicit SearchPanel(QWidget* parent = nullptr);

    QLineEdit* query_field = nullptr;
    QLabel* status_label = nullptr;
    QTreeWidget* result_tree = nullptr;

    // A hit's row as the tree draws it: rich text, the words of the query in bold. The row's
    // display text is the same as plain text.
    static constexpr int marked_text_role = Qt::UserRole + 1;

    // The tree anew: the hits of query (pages as the index orders them, then remarks and
    // responses). complete false: more may come; the tree shows what is there. The same query
    // again keeps the row in view, the current row and the groups the user closed.
    void show_results(const QString& query, const std::vector<SearchHit>& hits, bool complete);
    // The status line: how far the index has come, or how many hits the query has.
    void show_progress(const IndexProgress& progress, int hit_count, bool query_empty);
    // Shows and raises the panel with the field's text selected, to type a new query over it.
    void focus_query();

signals:
    void query_changed(const QString& text);
    void hit_chosen(const tallimar::SearchHit& hit);

private:
    void choose(const QTreeWidgetItem* item);
    // The hit of a leaf; none for a group.
    std::optional<SearchHit> hit_of(const QTreeWidgetItem* item) const;

    std::vector<SearchHit> hits_;
    QString query_;
    // The hit chosen last and when: a double click is a click and an activation, one choice.
    qsizetype last_chosen_ = -1;
    QElapsedTimer since_chosen_;
};

}  // namespace tallimar
