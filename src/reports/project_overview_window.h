#pragma once

#include <QWidget>

#include "reports/project_overview.h"

class QLabel;
class QMenu;
class QTableWidget;

namespace tallimar {

// "Project overview": every document of the project with its points by status as a bar, its reviewed
// mark, and the totals. Choosing a document asks for it to be opened. A document superseded by a
// newer revision stands greyed, left out of the totals, and can be included again.
class ProjectOverviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProjectOverviewWindow(QWidget* parent);

    QTableWidget* document_list = nullptr;
    QLabel* totals = nullptr;

    void show_overview(const ProjectOverview& overview);
    // "9 open, 3 accepted, 2 rejected"; "no points" for none.
    static QString counts_text(const StatusCounts& counts, int total);
    // The context menu of a row: "Include in reports again" for a superseded document; null for
    // another row. The caller owns it.
    QMenu* context_menu_for(int row);

signals:
    void document_chosen(const QString& document);
    // "Include in reports again" on a superseded document.
    void include_again(const QString& document);
};

}  // namespace tallimar
