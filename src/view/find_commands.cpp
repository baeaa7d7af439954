/*
 * Drives the column's text search from the find bar and words its progress for the bar's status.
 * No state is kept here: needle, hits and current hit are read from the column's TextSearch, and
 * highlights are placed again after a search is started or cancelled.
 */
#include "view/find_commands.h"

#include <QScrollArea>
#include <algorithm>

#include "pdf/document.h"
#include "view/find_bar.h"
#include "view/page_column.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

void show_find_bar(FindBar& bar, PageColumn& column) {
    bar.open();
    // Opened again with text already in it: its hits come back.
    if (column.document() && !bar.text().isEmpty() && column.search().needle() != bar.text())
        find_text(column, bar.text());
}

void find_text(PageColumn& column, const QString& needle) {
    // The search begins at the page mostly in view; without a document, or with a negative page,
    // it begins at 0.
    const int from = column.document() ? std::max(0, page_mostly_in_view(column)) : 0;
    column.search().start(column.document(), needle, from);
    column.place_highlights();
}

void find_step(FindBar& bar, PageColumn& column, int direction) {
    if (!bar.isVisible()) {
        show_find_bar(bar, column);
        // A search just restarted by show_find_bar() may have no hits yet, and then there is
        // nothing to step to.
        if (column.search().hits().empty()) return;
    }
    column.search().step(direction);
}

void close_find_bar(FindBar& bar, PageColumn& column) {
    column.search().cancel();
    column.place_highlights();
    bar.hide();
    column.scroll_area()->setFocus();
}

void show_find_status(FindBar& bar, const TextSearch& search) {
    const int count = int(search.hits().size());
    QString status;
    // The current index counts from 0: index 2 of 7 hits, with 3 of 12 pages searched, reads "3 of
    // 7, searching page 3 of 12". "Not found" waits until the search has stopped running.
    if (count > 0)
        status = QStringLiteral("%1 of %2").arg(search.current() + 1).arg(count);
    else if (!search.running() && !search.needle().trimmed().isEmpty())
        status = "Not found";
    if (search.running()) {
        const QString progress =
            QStringLiteral("page %1 of %2").arg(search.pages_searched()).arg(search.page_count());
        status = status.isEmpty() ? "Searching " + progress : status + ", searching " + progress;
    }
    bar.set_status(status);
}

}  // namespace tallimar
