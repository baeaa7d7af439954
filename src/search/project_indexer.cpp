#include "search/project_indexer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <map>
#include <numeric>
#include <set>

#include "base/debug_log.h"
#include "files/exclusive_lock.h"
#include "pdf/document.h"
#include "pdf/ocr_engine.h"
#include "pdf/office_conversion.h"
#include "pdf/page_recording.h"
#include "pdf/run_limit.h"
#include "pdf/work_thread.h"
#include "project/spec_files.h"
#include "reports/comment_matrix.h"
#include "reports/customer_report.h"
#include "review/document_points.h"

namespace tallimar {

namespace {

using Clock = std::chrono::steady_clock;

// Pages are written in batches: one transaction a page would cost more than reading the page.
constexpr auto batch_time = std::chrono::milliseconds(250);
constexpr std::size_t batch_pages = 64;
// The lock that lets one window at a time read the documents into a shared index: looked at again
// this often, so that a window that closes meanwhile stops waiting, and taken over when its holder
// is gone or has not refreshed it for this long.
constexpr auto reading_wait = std::chrono::milliseconds(200);
constexpr auto reading_stale_after = std::chrono::seconds(30);
// Progress is told at most this often.
constexpr auto progress_interval = std::chrono::milliseconds(100);

bool is_pdf_name(const QString& name) { return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); }

// The PDF whose pages a document of the folder shows: the file itself, or for a Word or text
// document its PDF in the conversion cache; empty while that document has not been converted. The
// indexer never converts: that would start LibreOffice for every such file of every project opened.
QString pages_pdf_of(const QString& path) {
    if (!pdf::is_converted_document(path)) return path;
    pdf::OfficeConversion settings;
    settings.cache_folder = pdf::default_conversion_cache_folder();
    return pdf::cached_converted_pdf(path, settings);
}

QByteArray content_hash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file)) return {};
    return hash.result();
}

}  // namespace

std::vector<IndexedPoint> indexed_points(const CommentStore& store) {
    std::vector<IndexedPoint> points;
    // Every page key that names a page: the page count is not known here, and no page has more.
    for (const PagePoints& page : document_points(store, std::numeric_limits<int>::max()))
        for (const DocumentPoint& point : page.points)
            points.push_back({page.page_index, point.id, point.internal, point.response});
    return points;
}

// How long letting the indexer go waits for its thread at most.
constexpr auto release_wait = std::chrono::milliseconds(500);

struct ProjectIndexer::Shared : pdf::WorkShared {
    explicit Shared(ProjectIndexer* indexer) : owner(indexer) {}

    // Told of progress, on its thread, only while it wants to be.
    ProjectIndexer* const owner;
    QString folder;
    QString internal_ref;
    QString index_path;
    std::chrono::milliseconds page_budget{ProjectIndexer::page_budget_ms};

    bool rescan = true;
    std::map<QString, std::vector<IndexedPoint>> pending_points;
    // Documents whose points the window keeps: their comment files are not read for them.
    std::set<QString> live_documents;
    // Word and text documents found not converted yet: once the window has one of them open (and
    // so converted), the folder is looked at again.
    std::set<QString> not_converted;
    std::optional<pdf::RunLimit> running_limit;
    // Reads the pages without text, made when the first one comes; none once it could not be made.
    std::unique_ptr<pdf::PageRecognizer> recognizer;
    bool recognizer_tried = false;

    IndexProgress progress;
    Clock::time_point last_told{};

    void work() noexcept override;
    void stop_locked() override {
        if (running_limit) running_limit->stop();
    }
    void tell(void (ProjectIndexer::*signal)(), bool with_progress = true);
    void tell_progress(bool now);
    void write_pending_points(SearchIndex& index);
    // One pass over the folder; false when the indexer was let go on the way.
    bool scan(SearchIndex& index);
    bool read_document(SearchIndex& index, IndexedDocument document, const pdf::Document* doc);
    // The lines of a page without text of its own, recognized now unless they were before.
    std::vector<pdf::Document::TextLine> recognized_lines(const pdf::Document& doc, int page);
    void read_comment_files(SearchIndex& index, const QStringList& names);
};

void ProjectIndexer::Shared::tell(void (ProjectIndexer::*signal)(), bool with_progress) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!wanted_locked()) return;
    IndexProgress now = progress;
    answer_locked([receiver = owner, signal, now, with_progress] {
        if (with_progress) receiver->progress_ = now;
        emit(receiver->*signal)();
    });
}

void ProjectIndexer::Shared::tell_progress(bool now) {
    const Clock::time_point at = Clock::now();
    if (!now && at - last_told < progress_interval) return;
    last_told = at;
    tell(&ProjectIndexer::progressed);
}

void ProjectIndexer::Shared::write_pending_points(SearchIndex& index) {
    std::map<QString, std::vector<IndexedPoint>> points;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        points.swap(pending_points);
    }
    for (const auto& [name, list] : points) index.set_points(name, list);
    if (!points.empty()) tell(&ProjectIndexer::changed, false);
}

void ProjectIndexer::Shared::read_comment_files(SearchIndex& index, const QStringList& names) {
    std::set<QString> live;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        live = live_documents;
    }
    ProjectCommentFiles files;
    try {
        files = gather_comment_files(folder, internal_ref);
    } catch (const std::exception& error) {
        // The review folder cannot be read (a link, an unreadable file): the pages are still indexed.
        DebugLog::write(
            LogLevel::Warning,
            QStringLiteral("Search index: comment files not read: %1").arg(QString::fromUtf8(error.what())));
    }
    std::set<QString> with_file;
    for (const DocumentCommentFile& file : files.documents) {
        with_file.insert(file.document_name);
        if (!live.count(file.document_name))
            index.set_points(file.document_name, indexed_points(CommentStore(file.content)));
    }
    for (const QString& name : names)
        if (!with_file.count(name) && !live.count(name)) index.set_points(name, {});
}

std::vector<pdf::Document::TextLine> ProjectIndexer::Shared::recognized_lines(const pdf::Document& doc,
                                                                              int page) {
    if (!doc.text_recognized(page)) {
        if (!recognizer_tried) {
            recognizer_tried = true;
            try {
                recognizer = std::make_unique<pdf::PageRecognizer>();
            } catch (const pdf::RecognitionUnavailable& error) {
                const QString why = QString::fromUtf8(error.what());
                DebugLog::write(LogLevel::Warning, why);
                const std::lock_guard<std::mutex> lock(mutex);
                if (wanted_locked())
                    answer_locked([receiver = owner, why] {
                        receiver->recognition_unavailable_ = why;
                        emit receiver->progressed();
                    });
            }
        }
        if (!recognizer) return {};
        // Within its own bounds: the engine's time per page, and a cap on the page image.
        pdf::RunLimit limit{
            std::chrono::duration_cast<std::chrono::milliseconds>(pdf::PageRecognizer::page_time)};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            running_limit = limit;
        }
        const pdf::RunScope scope(limit);
        const pdf::RecognizedPage recognized =
            recognizer->recognize_page(doc, page, pdf::PageRecognizer::page_time, &limit);
        if (!recognizer->timed_out() && !limit.interrupted() &&
            !pdf::RecognizedTextCache::shared().store(doc.content_fingerprint(), page, recognized))
            DebugLog::write(LogLevel::Warning,
                            QStringLiteral("Recognized text of page %1 not kept").arg(page + 1));
        std::vector<pdf::Document::TextLine> lines;
        for (const pdf::RecognizedLine& line : recognized.lines) lines.push_back({line.text(), line.bounds});
        return lines;
    }
    return doc.text_lines(page);
}

bool ProjectIndexer::Shared::read_document(SearchIndex& index, IndexedDocument document,
                                           const pdf::Document* doc) {
    if (!doc) {
        // A document that cannot be opened is kept as read, without pages, until it changes.
        document.page_count = 0;
        index.begin_document(document);
        index.finish_document(document.name);
        return true;
    }
    index.begin_document(document);
    const QStringList labels = doc->page_labels();
    std::vector<IndexedPage> batch;
    Clock::time_point batch_start = Clock::now();
    QString heading;
    int slow = 0;
    for (int page = 0; page < document.page_count; ++page) {
        if (!wanted()) return false;
        IndexedPage indexed;
        indexed.page_index = page;
        indexed.label = labels.value(page, QString::number(page + 1));
        indexed.heading_at_top = heading;
        pdf::RunLimit limit{page_budget};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            running_limit = limit;
        }
        if (slow >= slow_pages_in_a_row) {
            // A document whose pages each take the whole budget would hold the index for as long
            // as it has pages.
            indexed.readable = false;
            ++progress.pages_passed_over;
        } else {
            bool without_text = false;
            try {
                std::vector<pdf::Document::TextLine> text;
                {
                    const pdf::RunScope scope(limit);
                    text = doc->text_lines(page);
                }
                // A page without text of its own (a scan) is read for its words, after its page text
                // was read anyway, within the recognition's own bounds rather than the page budget.
                without_text = text.empty() && !limit.interrupted();
                if (without_text) text = recognized_lines(*doc, page);
                // A page recognized before (by the window, or for an index made anew) reads as its
                // recognized words already.
                indexed.recognized = !text.empty() && doc->text_recognized(page);
                std::vector<PageLine> lines;
                for (const pdf::Document::TextLine& line : text) lines.push_back({line.text, line.bounds});
                for (const PageLine& line : join_side_by_side(lines)) indexed.lines << line.text;
            } catch (const std::exception& error) {
                // A page whose text cannot be read, or takes too long to, is indexed without text.
                DebugLog::write(LogLevel::Warning, QStringLiteral("Search index: %1, page %2: %3")
                                                       .arg(document.name)
                                                       .arg(page + 1)
                                                       .arg(QString::fromUtf8(error.what())));
                indexed.lines.clear();
                indexed.readable = false;
            }
            // A scan's pages each take long to recognize: only slow reading of the page text counts.
            slow = !without_text && limit.outcome() == pdf::RunLimit::Outcome::OutOfTime ? slow + 1 : 0;
        }
        if (!indexed.readable) ++progress.pages_unread;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            running_limit.reset();
        }
        for (auto it = indexed.lines.crbegin(); it != indexed.lines.crend(); ++it)
            if (is_numbered_heading(*it)) {
                heading = it->trimmed();
                break;
            }
        batch.push_back(std::move(indexed));
        ++progress.pages_done;
        if (batch.size() >= batch_pages || Clock::now() - batch_start >= batch_time) {
            index.add_pages(document.name, batch);
            batch.clear();
            batch_start = Clock::now();
            write_pending_points(index);
            tell(&ProjectIndexer::changed, false);
            tell_progress(false);
        }
    }
    index.add_pages(document.name, batch);
    index.finish_document(document.name);
    tell(&ProjectIndexer::changed, false);
    return true;
}

bool ProjectIndexer::Shared::scan(SearchIndex& index) {
    const QDir dir(folder);
    QStringList names;
    for (const QString& name : list_spec_files(folder))
        // Only plain files are read: a pipe or a device named like a PDF would hold the thread.
        if ((is_pdf_name(name) || pdf::is_converted_document(name)) && QFileInfo(dir.filePath(name)).isFile())
            names << name;

    std::map<QString, IndexedDocument> known;
    for (IndexedDocument& document : index.documents()) known[document.name] = std::move(document);
    for (const auto& [name, document] : known)
        if (!names.contains(name)) index.remove_document(name);

    // Each document to read with the PDF its pages are read from.
    std::vector<std::pair<IndexedDocument, QString>> to_read;
    std::set<QString> waiting;
    progress = {};
    for (int position = 0; position < names.size(); ++position) {
        const QString& name = names[position];
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        IndexedDocument document;
        document.name = name;
        document.position = position;
        document.stamp.size = info.size();
        document.stamp.modified_ms = info.lastModified().toMSecsSinceEpoch();
        const auto old = known.find(name);
        const bool was_complete = old != known.end() && old->second.complete;
        if (was_complete && old->second.stamp.size == document.stamp.size &&
            old->second.stamp.modified_ms == document.stamp.modified_ms) {
            if (old->second.position != position) {
                document.stamp = old->second.stamp;
                index.update_document(document);
            }
            ++progress.documents;
            ++progress.documents_done;
            continue;
        }
        const QString pages_pdf = pages_pdf_of(path);
        if (pages_pdf.isEmpty()) {
            // Indexed once it has been converted; pages read from an older content are not its own.
            waiting.insert(name);
            if (old != known.end()) index.remove_document(name);
            continue;
        }
        ++progress.documents;
        document.stamp.hash = content_hash(path);
        if (was_complete && !document.stamp.hash.isEmpty() && old->second.stamp.hash == document.stamp.hash) {
            // Touched or copied again, the same content.
            index.update_document(document);
            ++progress.documents_done;
            continue;
        }
        to_read.emplace_back(std::move(document), pages_pdf);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        not_converted = std::move(waiting);
    }
    read_comment_files(index, names);
    tell(&ProjectIndexer::changed, false);
    tell_progress(true);

    // Opened first, so that the pages to read are known from the start.
    std::vector<std::unique_ptr<pdf::Document>> opened;
    for (auto& [document, pages_pdf] : to_read) {
        if (!wanted()) return false;
        try {
            const QString path = dir.filePath(document.name);
            opened.push_back(pages_pdf == path ? pdf::Document::open(path)
                                               : pdf::Document::open_converted(pages_pdf, path));
            document.page_count = opened.back()->page_count();
            progress.pages += document.page_count;
        } catch (const std::exception& error) {
            opened.push_back(nullptr);
            DebugLog::write(LogLevel::Warning, QStringLiteral("Search index: %1 not read: %2")
                                                   .arg(document.name, QString::fromUtf8(error.what())));
        }
    }
    // The window's own documents first, then the short ones: most documents can be searched soon,
    // and a long manual is read last.
    std::set<QString> live;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        live = live_documents;
    }
    std::vector<std::size_t> order(to_read.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto key = [&](std::size_t i) {
            return std::pair(!live.count(to_read[i].first.name), to_read[i].first.page_count);
        };
        return key(a) < key(b);
    });
    tell_progress(true);
    for (const std::size_t i : order) {
        if (!wanted()) return false;
        write_pending_points(index);
        if (!read_document(index, to_read[i].first, opened[i].get())) return false;
        opened[i].reset();
        ++progress.documents_done;
        tell_progress(true);
    }
    return true;
}

void ProjectIndexer::Shared::work() noexcept {
    std::unique_ptr<SearchIndex> index;
    int failures = 0;
    for (;;) {
        try {
            if (!index) {
                index = std::make_unique<SearchIndex>(index_path);
                tell(&ProjectIndexer::opened, false);
            }
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return !wanted_locked() || rescan || !pending_points.empty(); });
                if (!wanted_locked()) break;
            }
            write_pending_points(*index);
            bool again = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                again = rescan;
                rescan = false;
            }
            if (again) {
                // Another window on the same project (this program started twice) keeps the same
                // index: one of them reads at a time, and the other then finds the documents read.
                ExclusiveLock reading;
                while (!reading.held() && wanted())
                    reading = ExclusiveLock(index_path + ".reading", {reading_wait, reading_stale_after});
                if (!wanted() || !scan(*index)) break;
                progress.ready = true;
                tell(&ProjectIndexer::ready);
            }
            failures = 0;
        } catch (const IndexDamaged& error) {
            // Made anew from the documents and comment files: the window's own points go again too.
            DebugLog::write(LogLevel::Warning,
                            QStringLiteral("Search index rebuilt: %1").arg(QString::fromUtf8(error.what())));
            index.reset();
            SearchIndex::remove_files(index_path);
            const std::lock_guard<std::mutex> lock(mutex);
            rescan = true;
            if (++failures > 2) {
                progress.failure = QString::fromUtf8(error.what());
                break;
            }
        } catch (const std::exception& error) {
            progress.failure = QString::fromUtf8(error.what());
            DebugLog::write(LogLevel::Warning, QStringLiteral("Search index: %1").arg(progress.failure));
            break;
        }
    }
    if (!progress.failure.isEmpty()) tell(&ProjectIndexer::progressed);
    index.reset();
}

ProjectIndexer::ProjectIndexer(const QString& project_folder, const QString& internal_ref, QObject* parent,
                               const QString& index_path, std::chrono::milliseconds page_budget)
    : QObject(parent),
      folder_(project_folder),
      index_path_(index_path.isEmpty() ? SearchIndex::path_for_project(project_folder) : index_path),
      shared_(std::make_shared<Shared>(this)) {
    shared_->folder = folder_;
    shared_->internal_ref = internal_ref;
    shared_->index_path = index_path_;
    shared_->page_budget = page_budget;
    thread_ = std::make_unique<pdf::WorkThread>(shared_, this, release_wait);
}

// A page that MuPDF does not stop on is left to end alone; the thread then ends itself.
ProjectIndexer::~ProjectIndexer() { thread_->release(); }

void ProjectIndexer::set_points(const QString& document, std::vector<IndexedPoint> points) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->live_documents.insert(document);
    shared_->pending_points[document] = std::move(points);
    // The window converts a document before it tells its points.
    if (shared_->not_converted.erase(document)) shared_->rescan = true;
    shared_->changed.notify_all();
}

void ProjectIndexer::rescan() {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->rescan = true;
    shared_->changed.notify_all();
}

}  // namespace tallimar
