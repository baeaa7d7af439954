#pragma once

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <map>
#include <vector>

#include "revision/revision_changes.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tallimar {

// The "Changes" tab: the lines added, removed and changed since the previous revision, page by page
// in the new revision's order. A row, activated, asks for its place on the page.
class ChangesList : public QWidget {
    Q_OBJECT

public:
    explicit ChangesList(QWidget* parent = nullptr);

    QLabel* summary = nullptr;
    QTreeWidget* change_list = nullptr;
    // "Compare with {previous document}", offered for a document whose points were carried over
    // from a revision that is still there.
    QPushButton* compare_button = nullptr;
    void offer_comparison(const QString& previous_document);

    // The changes from previous_document to the open document, whose pages bear labels.
    void set_changes(const RevisionChanges& changes, const QString& previous_document,
                     const QStringList& labels);
    void clear_changes();
    // Where the changed words stand on each page, for the page canvases.
    std::map<int, std::vector<QRectF>> marks() const;

signals:
    void place_chosen(int page_index, const QRectF& box);
    void comparison_requested();

private:
    RevisionChanges changes_;
};

}  // namespace tallimar
