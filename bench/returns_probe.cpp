// Runs the real window on one file that came back, as a user meets it: the document is opened
// (with whatever lies beside its comment file), then a returned file is imported through
// "Import customer answers…" (its preview applied, every box answered with its default button), or
// a point is selected in the points panel. Prints what the window showed in its boxes and, from a
// watching parent process, the window's longest stall (how long its event loop went without
// answering), the peak memory of the process and how the run ended; a run that goes over its time
// or memory is killed and says so.
//
//   returns_probe [options] DOCUMENT
//     --import FILE         import FILE once the document is open
//     --select PAGE:ID      select that point in the points panel once the document is open
//     --cancel-after SEC    press Cancel on the import's progress once it has shown that long
//     --watch SEC           how long to watch the window after each step (default 3)
//     --limit SEC           the run is killed after this (default 60)
//     --memory-limit MB     the run is killed above this resident memory (default 4096)
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "base/crash_hook.h"
#include "review/points_panel.h"

using namespace tallimar;

namespace {

using Clock = std::chrono::steady_clock;

// What the window's process tells its watcher, in memory they share: it survives a crash.
struct Shared {
    std::atomic<long long> last_tick_ns{0};  // the event loop's latest turn
    std::atomic<long long> worst_gap_ns{0};  // the longest time between two turns
    std::atomic<int> step{0};
    std::atomic<long long> closing_ns{0};  // when the window was told to close
};

enum Step { starting, opening, acting, watching, closing, done };
const char* const step_names[] = {
    "starting", "opening the document", "importing or selecting", "watching after it", "closing", "done"};

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Options {
    QString document, import_file, select;
    double cancel_after_s = -1;
    double watch_s = 3;
    double limit_s = 60;
    long memory_limit_mb = 4096;
};

// A text of the window cut for one line of output.
QString shown(QString text) {
    text.replace(u'\n', u' ');
    if (text.size() > 200) text = text.left(200) + QStringLiteral("… (%1 characters)").arg(text.size());
    return text;
}

void say(const QString& line) {
    std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A figure of a process's /proc status in kB ("VmRSS" what it holds now, "VmHWM" its peak), for
// "self" or a process number; -1 once the process is gone.
long status_kb(const std::string& process, const char* key) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ':';
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Answers the modal dialogs the window opens, as a user who goes along with them would.
class Answerer : public QObject {
public:
    Answerer(const Options& options) : options_(options) {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }

    // Set once Cancel was pressed: the process's CPU time then, and when.
    double cancelled_cpu = -1;
    Clock::time_point cancelled_at;

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
            if (progress != progress_) {
                progress_ = progress;
                progress_since_ = Clock::now();
            }
            const double shown_s = std::chrono::duration<double>(Clock::now() - progress_since_).count();
            if (options_.cancel_after_s >= 0 && shown_s >= options_.cancel_after_s && cancelled_cpu < 0) {
                say(QStringLiteral("progress \"%1\" pressed Cancel after %2 s")
                        .arg(shown(progress->labelText()))
                        .arg(shown_s, 0, 'f', 1));
                cancelled_cpu = cpu_seconds();
                cancelled_at = Clock::now();
                // As the user does: the button (QProgressDialog::cancel() alone tells nobody).
                for (QPushButton* button : progress->findChildren<QPushButton*>())
                    if (button->text() == QLatin1String("Cancel")) button->click();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            say(QStringLiteral("box \"%1\": %2 %3")
                    .arg(box->windowTitle(), shown(box->text()), shown(box->informativeText())));
            QAbstractButton* button = box->defaultButton();
            if (!button) button = box->escapeButton();
            if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
            if (button)
                button->click();
            else
                box->reject();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog) return;
        if (dialog->objectName() == QLatin1String("answer_preview")) {
            const auto* summary = dialog->findChild<QLabel*>("answer_summary");
            QPushButton* apply = nullptr;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Apply")) apply = button;
            const bool can_apply = apply && apply->isEnabled();
            say(QStringLiteral("preview: %1 -> %2")
                    .arg(summary ? shown(summary->text()) : QStringLiteral("(no summary)"),
                         can_apply ? QStringLiteral("Apply") : QStringLiteral("Cancel (nothing to apply)")));
            if (can_apply)
                apply->click();
            else
                dialog->reject();
            return;
        }
        say(QStringLiteral("dialog \"%1\" closed").arg(dialog->windowTitle()));
        dialog->reject();
    }

    const Options& options_;
    QTimer timer_;
    QProgressDialog* progress_ = nullptr;
    Clock::time_point progress_since_;
};

// The point's row in the points panel, or null.
QModelIndex point_row(QTreeView* list, const QString& id) {
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (const QModelIndex index = model->index(row, 0);
            index.data().toString() == id && (model->flags(index) & Qt::ItemIsSelectable))
            return index;
    return QModelIndex();
}

int run_window(int argc, char** argv, const Options& options, Shared& shared) {
    set_application_identity();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    TallimarApplication app(argc, argv);
    PDFViewer window;
    window.set_reviewer_name(QStringLiteral("Bench Reviewer"));
    window.show();

    QTimer meter;
    meter.setInterval(5);
    shared.last_tick_ns = now_ns();
    QObject::connect(&meter, &QTimer::timeout, [&shared] {
        const long long now = now_ns();
        const long long gap = now - shared.last_tick_ns.load();
        if (gap > shared.worst_gap_ns.load()) shared.worst_gap_ns = gap;
        shared.last_tick_ns = now;
    });
    meter.start();
    Answerer answerer(options);
    const int watch_ms = int(options.watch_s * 1000);

    const auto finish = [&] {
        if (answerer.cancelled_cpu >= 0) {
            const double wall = std::chrono::duration<double>(Clock::now() - answerer.cancelled_at).count();
            say(QStringLiteral("after Cancel: %1 % of a core over %2 s")
                    .arg(100 * (cpu_seconds() - answerer.cancelled_cpu) / wall, 0, 'f', 0)
                    .arg(wall, 0, 'f', 1));
        }
        say(QStringLiteral("held at the end: %1 MB")
                .arg(double(status_kb("self", "VmRSS")) / 1024, 0, 'f', 0));
        shared.step = closing;
        shared.closing_ns = now_ns();
        window.close();
        app.quit();
    };
    const auto act = [&] {
        shared.step = acting;
        run_guarded([&] {
            if (!options.import_file.isEmpty()) {
                window.import_customer_answers(options.import_file);
            } else if (!options.select.isEmpty()) {
                const QString id = options.select.section(u':', 1);
                const QModelIndex row = point_row(window.points_panel()->point_list, id);
                if (!row.isValid())
                    say("no row of point " + id + " in the points panel");
                else
                    window.points_panel()->point_list->setCurrentIndex(row);
            }
        });
        shared.step = watching;
        QTimer::singleShot(watch_ms, &window, finish);
    };
    QTimer::singleShot(0, &window, [&] {
        shared.step = opening;
        bool opened = false;
        run_guarded([&] { opened = window.load_pdf(options.document); });
        if (!opened) say("the document did not open");
        if (options.import_file.isEmpty() && options.select.isEmpty()) {
            shared.step = watching;
            QTimer::singleShot(watch_ms, &window, finish);
        } else {
            QTimer::singleShot(watch_ms, &window, act);
        }
    });
    const int result = app.exec();
    shared.step = done;
    return result;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--import" && value)
            options.import_file = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--select" && value)
            options.select = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--cancel-after" && value)
            options.cancel_after_s = std::atof(argv[++i]);
        else if (a == "--watch" && value)
            options.watch_s = std::atof(argv[++i]);
        else if (a == "--limit" && value)
            options.limit_s = std::atof(argv[++i]);
        else if (a == "--memory-limit" && value)
            options.memory_limit_mb = std::atol(argv[++i]);
        else if (a.rfind("--", 0) != 0 && options.document.isEmpty())
            options.document = QString::fromLocal8Bit(argv[i]);
        else
            return false;
    }
    return !options.document.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: returns_probe [--import FILE | --select PAGE:ID] [--cancel-after SEC] "
                     "[--watch SEC] [--limit SEC] [--memory-limit MB] DOCUMENT\n");
        return 2;
    }
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("returns_probe: mmap");
        return 2;
    }
    Shared& shared = *new (memory) Shared;
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Qt takes only its own options; the window needs none of the probe's.
        int qt_argc = 1;
        _exit(run_window(qt_argc, argv, options, shared));
    }

    long peak_kb = 0;
    QString ended;
    int status = 0;
    while (true) {
        if (waitpid(child, &status, WNOHANG) == child) {
            const double s = std::chrono::duration<double>(Clock::now() - start).count();
            if (WIFSIGNALED(status))
                ended = QStringLiteral("crashed (signal %1, %2) after %3 s while %4")
                            .arg(WTERMSIG(status))
                            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))))
                            .arg(s, 0, 'f', 1)
                            .arg(step_names[shared.step.load()]);
            else
                ended =
                    QStringLiteral("ended (exit %1) after %2 s").arg(WEXITSTATUS(status)).arg(s, 0, 'f', 1);
            break;
        }
        const long hwm = status_kb(std::to_string(child), "VmHWM");
        if (hwm > peak_kb) peak_kb = hwm;
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        const long rss_kb = status_kb(std::to_string(child), "VmRSS");
        const char* why = nullptr;
        if (s > options.limit_s)
            why = "time";
        else if (rss_kb > options.memory_limit_mb * 1024)
            why = "memory";
        if (why) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            const char* step = step_names[shared.step.load()];
            ended =
                std::strcmp(why, "time") == 0
                    ? QStringLiteral("killed after %1 s while %2").arg(options.limit_s, 0, 'f', 0).arg(step)
                    : QStringLiteral("killed above %1 MB after %2 s while %3")
                          .arg(options.memory_limit_mb)
                          .arg(s, 0, 'f', 1)
                          .arg(step);
            break;
        }
        usleep(20'000);
    }
    // A stall still going on when the run crashed or was killed counts as far as it went.
    if (!WIFEXITED(status) && shared.step.load() < closing) {
        const long long ongoing = now_ns() - shared.last_tick_ns.load();
        if (ongoing > shared.worst_gap_ns.load()) shared.worst_gap_ns = ongoing;
    }
    if (shared.closing_ns.load())
        ended += QStringLiteral(" (closing took %1 s)")
                     .arg(double(now_ns() - shared.closing_ns.load()) / 1e9, 0, 'f', 1);
    std::printf("  longest stall %.0f ms  peak %.0f MB  %s\n", double(shared.worst_gap_ns.load()) / 1e6,
                double(peak_kb) / 1024, qPrintable(ended));
    return 0;
}
