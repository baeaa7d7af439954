#pragma once

// Find in the document: the find bar's commands on the page column's search. The bar opens with its
// field focused; each change of its text starts the search again from the page in view; next and
// previous bring the hit into view.

#include <QString>

namespace tallimar {

class FindBar;
class PageColumn;
class TextSearch;

void show_find_bar(FindBar& bar, PageColumn& column);
void find_text(PageColumn& column, const QString& needle);
// To the next hit (+1) or the previous one (-1); a closed bar opens first.
void find_step(FindBar& bar, PageColumn& column, int direction);
void close_find_bar(FindBar& bar, PageColumn& column);
// "3 of 12", "Not found", and how far a running search has come.
void show_find_status(FindBar& bar, const TextSearch& search);

}  // namespace tallimar
