#include "reports/export_worker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "base/debug_log.h"
#include "base/error.h"
#include "pdf/work_thread.h"

namespace tallimar {

namespace {

// How often the window looks at the work's progress.
constexpr int poll_ms = 20;
// Writing a document anew: its objects, the copy being written, and the copy's growth by doubling.
constexpr std::size_t copy_budget_floor = std::size_t(256) << 20;
constexpr std::size_t copy_budget_per_file_byte = 4;

struct Shared : pdf::WorkShared {
    explicit Shared(std::size_t budget, std::function<void(ExportProgress&)> export_work)
        : memory_budget(budget),
          limit(pdf::RunLimit::no_time_budget, budget),
          export_work(std::move(export_work)) {}

    // Set before the work ends; read once it has.
    std::exception_ptr error;
    const std::size_t memory_budget;
    ExportProgress progress;
    pdf::RunLimit limit;
    std::function<void(ExportProgress&)> export_work;

    void work() noexcept override;
    void stop_locked() override {
        progress.cancel();
        limit.stop();
    }
};

QString megabytes(std::size_t bytes) {
    if (bytes >= (std::size_t(1) << 20)) return QString::number(qulonglong(bytes >> 20));
    return QString::number(double(bytes) / (1 << 20), 'f', 2);
}

void Shared::work() noexcept {
    std::exception_ptr failure;
    try {
        {
            const pdf::RunScope scope(limit);
            export_work(progress);
        }
        // MuPDF can return normally from work its cookie cut short: such a result is not kept.
        if (limit.outcome() == pdf::RunLimit::Outcome::OutOfTime) throw Error("The export took too long.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && limit.outcome() == pdf::RunLimit::Outcome::OutOfMemory) {
        try {
            throw Error("The export needed more than " + megabytes(memory_budget).toStdString() +
                        " MB of memory and was stopped.");
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // What the work holds goes while this thread's context is entered.
    export_work = nullptr;
    const std::lock_guard<std::mutex> lock(mutex);
    error = failure;
}

}  // namespace

const char* ExportCancelled::what() const noexcept { return "The export was cancelled."; }

std::size_t document_copy_memory_budget(const QString& source_path) {
    const qint64 size = std::max<qint64>(0, QFileInfo(source_path).size());
    return std::max(copy_budget_floor, std::size_t(size) * copy_budget_per_file_byte);
}

void run_export_work(QWidget* parent, const ExportTask& task, std::function<void(ExportProgress&)> work) {
    auto shared = std::make_shared<Shared>(task.memory_budget, std::move(work));
    // The thread keeps the shared state alive for as long as it runs, also after a cancel. Most work
    // ends within a moment of its stop; work that does not is left to end alone.
    pdf::WorkThread thread(shared, nullptr, std::chrono::milliseconds(export_cancel_wait_ms));

    QProgressDialog dialog(task.label, QStringLiteral("Cancel"), 0, 0, parent);
    dialog.setWindowTitle(task.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(export_dialog_delay_ms);
    QEventLoop loop;
    bool cancelled = false;
    const auto cancel = [&] {
        if (cancelled) return;
        cancelled = true;
        // Stopped at once; the wait for the thread comes once the loop has ended.
        shared->progress.cancel();
        shared->limit.stop();
        loop.quit();
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, cancel);
    QObject::connect(&dialog, &QDialog::rejected, &loop, cancel);
    QTimer poll;
    poll.setInterval(poll_ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (shared->ended()) return loop.quit();
        const int total = shared->progress.total();
        if (total > 0 && dialog.maximum() != total) dialog.setRange(0, total);
        const int done = std::clamp(shared->progress.done(), 0, std::max(total, 0));
        if (total > 0 && dialog.value() != done) dialog.setValue(done);
    });
    poll.start();

    // Until the dialog shows, clicks and keys wait for the export, as they did when exports ran on
    // the window's thread; only painting and timers go on.
    QTimer::singleShot(export_dialog_delay_ms, &loop, [&] { loop.quit(); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!shared->ended() && !cancelled) {
        dialog.show();
        loop.exec();
    }
    poll.stop();
    // The loop also ends when the application quits: the export is then given up like a cancel.
    if (!cancelled && !shared->ended()) cancel();

    if (cancelled) {
        if (!thread.release())
            DebugLog::write(LogLevel::Info, task.title + QStringLiteral(": cancelled; the work ends alone"));
        else
            DebugLog::write(LogLevel::Info, task.title + QStringLiteral(": cancelled"));
        throw ExportCancelled();
    }
    thread.release();
    const std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->error) std::rethrow_exception(shared->error);
}

}  // namespace tallimar
