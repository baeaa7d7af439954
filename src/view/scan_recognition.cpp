#include "view/scan_recognition.h"

#include <chrono>
#include <optional>

#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/ocr_engine.h"
#include "pdf/run_limit.h"
#include "pdf/work_thread.h"

namespace tallimar {

namespace {

// How long reading a page's own text may take before the page is passed over.
constexpr auto text_budget = std::chrono::milliseconds(3000);
// How long letting the worker go waits for its thread at most.
constexpr auto release_wait = std::chrono::milliseconds(300);

}  // namespace

struct ScanRecognition::Shared : pdf::WorkShared {
    Shared(ScanRecognition* recognition, QString pdf_path, QString document_path)
        : owner(recognition), pdf_path(std::move(pdf_path)), document_path(std::move(document_path)) {}

    ScanRecognition* const owner;
    const QString pdf_path;
    const QString document_path;
    std::optional<pdf::RunLimit> running_limit;

    void work() noexcept override;
    void stop_locked() override {
        if (running_limit) running_limit->stop();
    }
    // The limit of the page now under way, stoppable from the asking thread.
    void run_within(const pdf::RunLimit& limit) {
        const std::lock_guard<std::mutex> lock(mutex);
        running_limit = limit;
    }
    void tell(std::function<void(ScanRecognition*)> what) {
        answer([receiver = owner, what = std::move(what)] { what(receiver); });
    }
    void recognize_pages(const pdf::Document& doc);
};

void ScanRecognition::Shared::recognize_pages(const pdf::Document& doc) {
    std::unique_ptr<pdf::PageRecognizer> recognizer;
    for (int page = 0; page < doc.page_count(); ++page) {
        if (!wanted()) return;
        try {
            {
                const pdf::RunLimit limit{text_budget};
                run_within(limit);
                const pdf::RunScope scope(limit);
                // A page recognized before reads as its recognized words.
                if (!doc.text_lines(page).empty() || limit.interrupted()) continue;
            }
            if (!recognizer) {
                try {
                    recognizer = std::make_unique<pdf::PageRecognizer>();
                } catch (const pdf::RecognitionUnavailable& error) {
                    const QString why = QString::fromUtf8(error.what());
                    DebugLog::write(LogLevel::Warning, why);
                    tell([why](ScanRecognition* receiver) { emit receiver->unavailable(why); });
                    return;
                }
            }
            const pdf::RunLimit limit{
                std::chrono::duration_cast<std::chrono::milliseconds>(pdf::PageRecognizer::page_time)};
            run_within(limit);
            const pdf::RunScope scope(limit);
            const pdf::RecognizedPage recognized =
                recognizer->recognize_page(doc, page, pdf::PageRecognizer::page_time, &limit);
            // Words of a page cut short are not kept: the page is read whole another time.
            if (recognizer->timed_out() || limit.interrupted()) continue;
            if (!pdf::RecognizedTextCache::shared().store(doc.content_fingerprint(), page, recognized)) {
                DebugLog::write(LogLevel::Warning,
                                QStringLiteral("Recognized text of page %1 not kept").arg(page + 1));
                continue;
            }
            tell([page](ScanRecognition* receiver) { emit receiver->page_recognized(page); });
        } catch (const std::exception& error) {
            // A damaged page is passed over: find in it has nothing to see either way.
            DebugLog::write(LogLevel::Warning, QStringLiteral("Recognition of %1, page %2: %3")
                                                   .arg(document_path)
                                                   .arg(page + 1)
                                                   .arg(QString::fromUtf8(error.what())));
        }
    }
}

void ScanRecognition::Shared::work() noexcept {
    try {
        const std::unique_ptr<pdf::Document> doc =
            pdf_path == document_path ? pdf::Document::open(pdf_path)
                                      : pdf::Document::open_converted(pdf_path, document_path);
        recognize_pages(*doc);
    } catch (const std::exception& error) {
        DebugLog::write(LogLevel::Warning, QStringLiteral("Recognition of %1 not started: %2")
                                               .arg(document_path, QString::fromUtf8(error.what())));
    }
    if (wanted()) tell([](ScanRecognition* receiver) { emit receiver->finished(); });
}

ScanRecognition::ScanRecognition(const QString& pdf_path, const QString& document_path, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(this, pdf_path, document_path)) {
    thread_ = std::make_unique<pdf::WorkThread>(shared_, this, release_wait);
}

// A page that MuPDF does not stop on is left to end alone; the thread then ends itself.
ScanRecognition::~ScanRecognition() { thread_->release(); }

}  // namespace tallimar
