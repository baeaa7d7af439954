#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "search/project_indexer.h"
#include "search/search_index.h"

class QFileSystemWatcher;
class QLabel;
class QTimer;

namespace tallimar {

class CommentStore;
class QueryThread;
class SearchPanel;

// "Search project…": the project's index kept by an indexer, asked on a thread of its own as the user
// types and as the index grows, its answers shown in the search panel.
class ProjectSearch : public QObject {
    Q_OBJECT

public:
    // The panel docks in window; progress goes to status (a label of the window's status bar).
    ProjectSearch(QWidget* window, QLabel* status);
    ~ProjectSearch() override;

    SearchPanel* panel();
    const ProjectIndexer* indexer() const { return indexer_.get(); }

    // The project whose documents are searched; the same folder again only looks for changes.
    void start_project(const QString& folder, const QString& internal_ref);
    // The open document's points as they stand in the window (document: its path).
    void document_points_changed(const QString& document, const CommentStore& store);
    // Shows the panel with its field focused.
    void show_panel();
    // The pages of a document (its path) that can hold needle, for find in the document; nullopt
    // while the index does not hold the document as it is.
    std::optional<std::vector<int>> pages_with_text(const QString& document, const QString& needle);

    // How many hits the panel asks for first, before all of them.
    static constexpr int first_hits = 40;

signals:
    // A hit was chosen in the panel: open the document (its path) there.
    void hit_chosen(const QString& document, const tallimar::SearchHit& hit);

private:
    void search_now();
    // A box, once a project, when its scanned pages cannot be read for their words.
    void tell_recognition_unavailable();
    bool recognition_told_ = false;
    void take_answer(const QString& typed, const std::vector<SearchHit>& hits, bool all);
    void show_progress();
    SearchIndex* reader();
    QString name_in_project(const QString& document) const;
    void watch_folders();

    QWidget* window_;
    QLabel* status_;
    SearchPanel* panel_ = nullptr;
    std::unique_ptr<ProjectIndexer> indexer_;
    // The window's own reader, for find in the document; the panel's queries go to their thread.
    std::unique_ptr<SearchIndex> reader_;
    QueryThread* queries_ = nullptr;
    QueryThread* queries();
    bool reader_may_open_ = false;
    QString folder_;
    QString internal_ref_;
    QString query_;
    int hit_count_ = 0;
    // The open document and its points as the window last told them.
    QString open_document_;
    std::vector<IndexedPoint> open_points_;
    // A query again once the index has grown, at most this often.
    QTimer* again_ = nullptr;
    QFileSystemWatcher* folder_watch_ = nullptr;
    QTimer* rescan_ = nullptr;
};

}  // namespace tallimar
