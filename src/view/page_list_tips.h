#pragma once

#include <functional>

class QListWidget;

namespace tallimar {

namespace pdf {
class Document;
}

// The page list's tooltip says of a page whose text was recognized from its image that it was
// ("Pagina 3 – text recognized from the scanned page"); other pages have none. Asked as the tooltip
// is about to show, so that a page recognized meanwhile (by the project's index or the window's own
// recognition) says so without the list being told. document: the document the list shows, or null.
void tell_recognized_pages_in_tooltips(QListWidget& list, std::function<const pdf::Document*()> document);

}  // namespace tallimar
