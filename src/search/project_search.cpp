#include "search/project_search.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "review/naming.h"
#include "search/query_thread.h"
#include "search/search_panel.h"

namespace tallimar {

namespace {

constexpr int panel_width = 420;
// How long after a change in the project's folders they are looked at again, and how often anyway.
constexpr int rescan_delay_ms = 1500;
constexpr int look_again_ms = 3 * 60 * 1000;
// How often a query is asked again while the index grows.
constexpr int again_interval_ms = 400;

}  // namespace

ProjectSearch::ProjectSearch(QWidget* window, QLabel* status)
    : QObject(window), window_(window), status_(status), again_(new QTimer(this)) {
    again_->setSingleShot(true);
    again_->setInterval(again_interval_ms);
    connect(again_, &QTimer::timeout, this, [this] { run_guarded([this] { search_now(); }); });
}

QueryThread* ProjectSearch::queries() {
    // Its thread starts with the first query: a window that never searches has none.
    if (!queries_) {
        queries_ = new QueryThread(this);
        connect(queries_, &QueryThread::answered, this,
                [this](const QString& typed, const std::vector<SearchHit>& hits, bool all) {
                    run_guarded([&] { take_answer(typed, hits, all); });
                });
        connect(queries_, &QueryThread::failed, this, [](const QString&, const QString& message) {
            DebugLog::write(LogLevel::Warning, QStringLiteral("Search index: %1").arg(message));
        });
    }
    return queries_;
}

ProjectSearch::~ProjectSearch() = default;

SearchPanel* ProjectSearch::panel() {
    if (!panel_) {
        panel_ = new SearchPanel(window_);
        if (auto* main = qobject_cast<QMainWindow*>(window_))
            main->addDockWidget(Qt::LeftDockWidgetArea, panel_);
        connect(panel_, &SearchPanel::query_changed, this, [this](const QString& text) {
            run_guarded([&] {
                query_ = text;
                search_now();
            });
        });
        connect(panel_, &SearchPanel::hit_chosen, this, [this](const SearchHit& hit) {
            run_guarded([&] { emit hit_chosen(QDir(folder_).filePath(hit.document), hit); });
        });
    }
    return panel_;
}

void ProjectSearch::start_project(const QString& folder, const QString& internal_ref) {
    if (indexer_ && folder == folder_ && internal_ref == internal_ref_) {
        indexer_->rescan();
        return;
    }
    reader_.reset();
    reader_may_open_ = false;
    folder_ = folder;
    internal_ref_ = internal_ref;
    indexer_ = std::make_unique<ProjectIndexer>(folder, internal_ref);
    watch_folders();
    connect(indexer_.get(), &ProjectIndexer::opened, this, [this] {
        // The indexer's thread has checked the file, or made it anew: a reader of it may open now.
        reader_.reset();
        if (queries_) queries_->reopen();
        reader_may_open_ = true;
    });
    recognition_told_ = false;
    connect(indexer_.get(), &ProjectIndexer::progressed, this, [this] {
        run_guarded([this] {
            show_progress();
            tell_recognition_unavailable();
        });
    });
    connect(indexer_.get(), &ProjectIndexer::changed, this, [this] {
        if (!query_.trimmed().isEmpty() && panel_ && panel_->isVisible() && !again_->isActive())
            again_->start();
    });
    connect(indexer_.get(), &ProjectIndexer::ready, this, [this] {
        run_guarded([this] {
            show_progress();
            search_now();
        });
    });
    const QString open = name_in_project(open_document_);
    if (!open.isEmpty()) indexer_->set_points(open, open_points_);
    show_progress();
}

void ProjectSearch::tell_recognition_unavailable() {
    const QString why = indexer_ ? indexer_->recognition_unavailable() : QString();
    if (why.isEmpty() || recognition_told_) return;
    // Once a project: the scans stay unsearchable until the package is installed, and saying so
    // again at every rescan would only be in the way. Not modal: the indexer's progress goes on.
    recognition_told_ = true;
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Scanned pages"), why, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ProjectSearch::watch_folders() {
    // A document or comment file added, replaced or removed by a colleague: the folder is looked at
    // again shortly after, and every few minutes anyway for drives that report no changes.
    if (!folder_watch_) {
        folder_watch_ = new QFileSystemWatcher(this);
        connect(folder_watch_, &QFileSystemWatcher::directoryChanged, this, [this] {
            watch_folders();
            rescan_->start();
        });
        rescan_ = new QTimer(this);
        rescan_->setSingleShot(true);
        rescan_->setInterval(rescan_delay_ms);
        connect(rescan_, &QTimer::timeout, this, [this] {
            if (indexer_) indexer_->rescan();
        });
        auto* look_again = new QTimer(this);
        look_again->setInterval(look_again_ms);
        connect(look_again, &QTimer::timeout, rescan_, qOverload<>(&QTimer::start));
        look_again->start();
    }
    const QStringList wanted{folder_, QDir(folder_).filePath(QString::fromLatin1(review_folder_name))};
    const QStringList watched = folder_watch_->directories();
    for (const QString& old : watched)
        if (!wanted.contains(old)) folder_watch_->removePath(old);
    for (const QString& path : wanted)
        if (!watched.contains(path) && QFileInfo(path).isDir()) folder_watch_->addPath(path);
}

QString ProjectSearch::name_in_project(const QString& document) const {
    if (folder_.isEmpty() || document.isEmpty()) return QString();
    const QFileInfo info(document);
    if (QDir(info.absolutePath()) != QDir(folder_)) return QString();
    return info.fileName();
}

void ProjectSearch::document_points_changed(const QString& document, const CommentStore& store) {
    // Kept for an index that starts later: the window's points win over its comment file.
    open_document_ = document;
    open_points_ = indexed_points(store);
    const QString name = name_in_project(document);
    if (indexer_ && !name.isEmpty()) indexer_->set_points(name, open_points_);
}

void ProjectSearch::show_panel() {
    const bool first = !panel_;
    panel()->focus_query();
    // Wide enough for a hit's line to be read beside its page and clause; a dock takes its width only
    // once it is shown, and after that the user's.
    if (auto* main = qobject_cast<QMainWindow*>(window_); main && first)
        main->resizeDocks({panel_}, {panel_width}, Qt::Horizontal);
    show_progress();
    search_now();
}

SearchIndex* ProjectSearch::reader() {
    if (!reader_ && reader_may_open_) {
        try {
            reader_ = std::make_unique<SearchIndex>(indexer_->index_path(), SearchIndex::Check::Version);
        } catch (const std::exception& error) {
            DebugLog::write(
                LogLevel::Warning,
                QStringLiteral("Search index not readable: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    return reader_.get();
}

std::optional<std::vector<int>> ProjectSearch::pages_with_text(const QString& document,
                                                               const QString& needle) {
    const QString name = name_in_project(document);
    SearchIndex* index = name.isEmpty() ? nullptr : reader();
    if (!index) return std::nullopt;
    try {
        // Only while the file is still the one the index read.
        const auto indexed = index->document(name);
        const QFileInfo info(document);
        if (!indexed || !indexed->complete || indexed->stamp.size != info.size() ||
            indexed->stamp.modified_ms != info.lastModified().toMSecsSinceEpoch())
            return std::nullopt;
        return index->pages_with_text(name, needle);
    } catch (const std::exception& error) {
        DebugLog::write(LogLevel::Warning,
                        QStringLiteral("Search index: %1").arg(QString::fromUtf8(error.what())));
        reader_.reset();
        return std::nullopt;
    }
}

void ProjectSearch::search_now() {
    if (!panel_) return;
    again_->stop();
    if (parse_search_query(query_).empty() || !reader_may_open_) {
        hit_count_ = 0;
        panel_->show_results(query_, {}, true);
        show_progress();
        return;
    }
    queries()->ask(indexer_->index_path(), query_, first_hits);
}

void ProjectSearch::take_answer(const QString& typed, const std::vector<SearchHit>& hits, bool all) {
    // An answer to what the field held a moment ago is of no use now.
    if (typed != query_ || !panel_) return;
    hit_count_ = int(hits.size());
    panel_->show_results(typed, hits, all && indexer_ && indexer_->progress().ready);
    show_progress();
}

void ProjectSearch::show_progress() {
    const IndexProgress progress = indexer_ ? indexer_->progress() : IndexProgress{};
    if (panel_) panel_->show_progress(progress, hit_count_, parse_search_query(query_).empty());
    if (!status_) return;
    const QLocale locale;
    if (!progress.failure.isEmpty())
        status_->setText(QStringLiteral("Search index not kept: %1").arg(progress.failure));
    else if (indexer_ && !progress.ready)
        status_->setText(progress.pages > 0
                             ? QStringLiteral("Indexing project: page %1 of %2")
                                   .arg(locale.toString(progress.pages_done), locale.toString(progress.pages))
                             : QStringLiteral("Indexing project…"));
    else
        status_->clear();
}

}  // namespace tallimar
