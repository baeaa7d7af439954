/*
 * Gathers the customer responses of a project into the answers index and looks earlier ones up for
 * a point in a document. Indexing and lookups run as tasks on two pools, and each task opens its
 * own AnswersIndex on the path they share. An indexing task builds the answers first and then
 * replaces the project's entry in one call. A lookup reads the text around the point, searches
 * with it and the typed words, and posts the result to the receiver's thread. Exceptions in either
 * are logged, so they never reach the pool.
 */
#include "search/earlier_answers.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/office_conversion.h"
#include "pdf/page_recording.h"
#include "pdf/run_limit.h"
#include "reports/clauses.h"
#include "reports/comment_matrix.h"
#include "review/customer_response.h"

namespace tallimar {

// Leaves the project fields of each answer empty: index_project hands folder, name and date to
// set_project beside the list.
std::vector<EarlierAnswer> project_answers(const QString& folder, const QString& internal_ref,
                                           ExportProgress* progress) {
    const CommentMatrix matrix = build_comment_matrix(folder, internal_ref, Audience::Customer, progress);
    std::vector<EarlierAnswer> answers;
    for (const MatrixRow& row : matrix.rows) {
        const QString text = customer_response_text(row.point, row.response);
        if (text.isEmpty()) continue;
        EarlierAnswer answer;
        answer.document = row.document;
        answer.point_id = row.point;
        answer.clause = row.clause;
        answer.text_at_point = row.text_at_point;
        answer.text = text;
        answers.push_back(std::move(answer));
    }
    return answers;
}

namespace {

// A page that takes longer than this to read gives no text to look answers up by.
constexpr std::chrono::milliseconds lookup_page_budget{1500};

// A task's MuPDF context, entered for as long as the task runs.
class InContext {
public:
    // Leaving in the destructor covers early returns and exceptions too. Only a reference is kept,
    // so the task's captured shared_ptr must outlive this object.
    explicit InContext(pdf::DrawingThreadContext& context) : context_(context) { context_.enter(); }
    ~InContext() { context_.leave(); }
    InContext(const InContext&) = delete;
    InContext& operator=(const InContext&) = delete;

private:
    pdf::DrawingThreadContext& context_;
};

std::unique_ptr<pdf::Document> open_pages_of(const QString& path) {
    // A converted document is read only from the conversion cache. When its PDF is not there the
    // result is null, which text_at_point turns into an empty string.
    if (!pdf::is_converted_document(path)) return pdf::Document::open(path);
    pdf::OfficeConversion settings;
    settings.cache_folder = pdf::default_conversion_cache_folder();
    const QString converted = pdf::cached_converted_pdf(path, settings);
    if (converted.isEmpty()) return nullptr;
    return pdf::Document::open_converted(converted, path);
}

}  // namespace

QString text_at_point(const QString& document_path, int page_index, double norm_x, double norm_y) {
    try {
        const auto document = open_pages_of(document_path);
        if (!document || page_index < 0 || page_index >= document->page_count()) return QString();
        // The budget starts after the document is open, so it covers reading the page and not the
        // opening.
        const pdf::RunLimit limit(lookup_page_budget);
        const pdf::RunScope scope(limit);
        const QSizeF size = document->page_size(page_index);
        std::vector<PageLine> lines;
        for (const auto& line : document->text_lines(page_index))
            lines.push_back({line.text, line.bounds, line.direction});
        const PageLayout layout(lines, size);
        // The shares are scaled to page units: 0.25 across a page 600 wide gives x = 150.
        const QPointF at(norm_x * size.width(), norm_y * size.height());
        return layout.clause_at(at) + u'\n' + layout.text_at(at);
    } catch (const std::exception& error) {
        // A page that cannot be read does not end the lookup: find goes on with the typed words
        // alone.
        DebugLog::write(LogLevel::Warning,
                        QStringLiteral("Earlier answers: the text at the point was not read: %1")
                            .arg(QString::fromUtf8(error.what())));
        return QString();
    }
}

EarlierAnswers::EarlierAnswers(QObject* parent, const QString& index_path)
    : QObject(parent),
      path_(index_path),
      indexing_(std::make_unique<QThreadPool>()),
      lookups_(std::make_unique<QThreadPool>()),
      indexing_context_(std::make_shared<pdf::DrawingThreadContext>()),
      lookup_context_(std::make_shared<pdf::DrawingThreadContext>()) {
    // One thread per pool keeps two tasks from entering the same context at once, and makes
    // project writes land in the order they were asked for.
    indexing_->setMaxThreadCount(1);
    lookups_->setMaxThreadCount(1);
}

EarlierAnswers::~EarlierAnswers() {
    // Only indexing can be cancelled; lookups already queued are waited for.
    if (current_) current_->cancel();
    indexing_->waitForDone();
    lookups_->waitForDone();
}

void EarlierAnswers::index_project(const QString& folder, const QString& internal_ref, const QString& name,
                                   const QString& date) {
    // The running task holds its own reference to the old progress object, so it still sees the
    // cancellation after current_ is replaced.
    if (current_) current_->cancel();
    current_ = std::make_shared<ExportProgress>();
    QPointer<EarlierAnswers> self(this);
    indexing_->start([self, progress = current_, path = path_, folder, internal_ref, name, date,
                      context = indexing_context_] {
        const InContext in_context(*context);
        try {
            const std::vector<EarlierAnswer> answers = project_answers(folder, internal_ref, progress.get());
            // Checked before writing, because set_project replaces everything held for the folder
            // and a reading cut short must not displace a full one.
            if (progress->cancelled()) return;
            AnswersIndex(path).set_project(folder, name, date, answers);
        } catch (const std::exception& error) {
            DebugLog::write(LogLevel::Warning, QStringLiteral("Earlier answers: %1 not indexed: %2")
                                                   .arg(folder, QString::fromUtf8(error.what())));
            return;
        }
        // Queued, so that the signal is emitted on this object's thread; a failed or cancelled
        // reading returns earlier and emits nothing.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, folder] {
                    if (self) emit self->indexed(folder);
                },
                Qt::QueuedConnection);
    });
}

void EarlierAnswers::find(const Question& question, QObject* receiver,
                          std::function<void(std::vector<EarlierAnswer>)> done) {
    QPointer<QObject> target(receiver);
    lookups_->start([target, question, done = std::move(done), path = path_, context = lookup_context_] {
        // The receiver may have gone while the task waited in the queue; then the document is not
        // opened at all.
        if (!target) return;
        const InContext in_context(*context);
        // Declared outside the try so that a failed lookup still calls done, with an empty list.
        std::vector<EarlierAnswer> found;
        try {
            const QString point_text = question.document_path.isEmpty()
                                           ? QString()
                                           : text_at_point(question.document_path, question.page_index,
                                                           question.norm_x, question.norm_y);
            found = AnswersIndex(path).find(point_text, question.typed, question.open_folder);
        } catch (const std::exception& error) {
            DebugLog::write(
                LogLevel::Warning,
                QStringLiteral("Earlier answers: not looked up: %1").arg(QString::fromUtf8(error.what())));
        }
        if (target)
            QMetaObject::invokeMethod(
                target.data(), [done, found = std::move(found)] { done(found); }, Qt::QueuedConnection);
    });
}

}  // namespace tallimar
