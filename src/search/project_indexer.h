#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "search/search_index.h"

namespace tallimar {

class CommentStore;
namespace pdf {
class WorkThread;
}

// The points of a comment store as the index keeps them.
std::vector<IndexedPoint> indexed_points(const CommentStore& store);

// How far the index of a project has come.
struct IndexProgress {
    int documents = 0;       // documents of the project that can be read (see ProjectIndexer)
    int documents_done = 0;  // of them, indexed
    int pages = 0;           // pages of the documents being read in this pass
    int pages_done = 0;
    bool ready = false;  // every document indexed, nothing left to read
    QString failure;     // why the index cannot be kept, when it cannot
    // Pages whose text could not be read, and of them those not even tried: after a few pages in a
    // row that take too long, the rest of that document is passed over (find in it still reads them).
    int pages_unread = 0;
    int pages_passed_over = 0;
};

// Keeps the search index of one project folder current on a thread of its own, with its own MuPDF
// context: every PDF of the folder page by page (a document whose size, time and content are as the
// index has them is not read again; a removed one is dropped) and the points of every comment file.
// A Word or text document is read from its PDF in the conversion cache, under its own name, once it
// has been converted (opened in the window); until then only its points are indexed.
// Progress comes back as queued signals. A damaged index is thrown away and built again.
class ProjectIndexer : public QObject {
    Q_OBJECT

public:
    // index_path empty: SearchIndex::path_for_project(project_folder).
    ProjectIndexer(const QString& project_folder, const QString& internal_ref, QObject* parent = nullptr,
                   const QString& index_path = QString(),
                   std::chrono::milliseconds page_budget = std::chrono::milliseconds(page_budget_ms));
    ~ProjectIndexer() override;

    const QString& project_folder() const { return folder_; }
    const QString& index_path() const { return index_path_; }
    IndexProgress progress() const { return progress_; }
    // Why pages without text of their own cannot be read for their words, once that was found (it
    // names the package to install; told with progressed()); empty otherwise.
    const QString& recognition_unavailable() const { return recognition_unavailable_; }

    // The points of a document as the window holds them (its name as the project lists it): written to
    // the index before the thread reads its next page. Points given here win over the document's
    // comment file from then on. A Word or text document that was not converted at the last look is
    // looked for again then: the window converted it to open it.
    void set_points(const QString& document, std::vector<IndexedPoint> points);
    // Looks at the folder again: changed, added and removed documents and comment files.
    void rescan();

    // How long reading one page's text may take; a page that takes longer is indexed without text.
    static constexpr int page_budget_ms = 3000;
    // Pages in a row that take longer than that before the rest of their document is passed over.
    static constexpr int slow_pages_in_a_row = 3;

signals:
    // The index can be read (its file checked or made anew): a reader may open it now.
    void opened();
    void progressed();
    // Every document is indexed.
    void ready();
    // A document's pages or a document's points were written.
    void changed();

public:
    struct Shared;

private:
    QString folder_;
    QString index_path_;
    IndexProgress progress_;
    QString recognition_unavailable_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<pdf::WorkThread> thread_;
};

}  // namespace tallimar
