#pragma once

#include <QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "pdf/run_limit.h"
#include "reports/export_progress.h"

class QWidget;

namespace tallimar {

// What the user sees of an export while it runs, and what its MuPDF work may hold.
struct ExportTask {
    QString title;  // the progress dialog's window title
    QString label;  // what the dialog says is being done
    std::size_t memory_budget = pdf::RunLimit::default_memory_budget;
};

// Thrown by run_export when the user cancelled: nothing of the export is kept and nothing needs
// saying. Catch it before std::exception.
class ExportCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// How long an export runs before its progress dialog shows; quicker exports look as if they ran
// on the window's own thread.
inline constexpr int export_dialog_delay_ms = 400;
// How long a cancel waits for the work to end before leaving it to end alone.
inline constexpr int export_cancel_wait_ms = 300;

// What writing a whole document anew may hold: its objects and the written copy, a few times the
// file's size, and never less than a floor that any ordinary document fits in.
std::size_t document_copy_memory_budget(const QString& source_path);

// Runs work on a thread of its own, with its own MuPDF context, inside a RunLimit of the task's
// memory budget, while the window's event loop keeps running. Until the dialog shows the window takes
// no input (a click waits for the export, as before); then a modal QProgressDialog shows the task
// and work's progress and offers "Cancel". Returns once the work is done; rethrows its error.
// Cancel stops the run and throws ExportCancelled at once: work that MuPDF does not end within
// export_cancel_wait_ms is left to end alone, so work must hold copies of all it reads and touch
// nothing of the window. Call on the GUI thread.
void run_export_work(QWidget* parent, const ExportTask& task, std::function<void(ExportProgress&)> work);

// The same for work that returns a value: returns it.
template <typename Work>
auto run_export(QWidget* parent, const ExportTask& task, Work work) {
    using Result = decltype(work(std::declval<ExportProgress&>()));
    // Shared with the thread: a cancelled run still writes its result here, and nowhere else.
    auto result = std::make_shared<std::optional<Result>>();
    run_export_work(parent, task, [result, work = std::move(work)](ExportProgress& progress) {
        result->emplace(work(progress));
    });
    return std::move(**result);
}

}  // namespace tallimar
