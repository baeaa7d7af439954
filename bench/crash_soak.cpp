// Kills a process that saves a growing comment file, at random moments, again and again, and checks
// the file after every kill: it must parse and hold every point that the process reported as saved
// before it died. A temporary file that a kill leaves behind is aged past the stray age and must be
// gone once the next process has saved. Prints its figures; exits non-zero on any torn file, lost
// point or stray left.
//
// Usage: crash_soak [kills, default 1000] [longest delay in ms from the child's start of saving to
// the kill, default 25]
// (the program runs itself as the saving child: crash_soak --child PATH FD)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "files/temporary_names.h"
#include "review/comment_file.h"

using namespace tallimar;

namespace {

constexpr int page_count = 10;
constexpr char file_name[] = "spec_NoRef.json";

// Point i lies on page i % page_count; its id and response follow from i alone, so the parent can
// tell exactly which points a file must hold.
QString id_of(int i) { return CommentStore::point_id(i % page_count, i / page_count + 1); }
QString response_of(int i) {
    return QStringLiteral("spec.pdf - Point %1 :\n\nResponse number %2.").arg(id_of(i)).arg(i);
}

int count_points(const CommentStore& store) {
    int count = 0;
    for (const auto& [key, page] : store.json().items()) count += int(page.size());
    return count;
}

// The child: goes on from whatever the file holds, reports 0 once it is ready to save, then adds a
// point, saves the whole store (the automatic save after a click), reports the number of points
// saved, and repeats until killed.
int run_child(const QString& path, int report_fd) {
    try {
        CommentStore store = QFile::exists(path) ? load_comment_file(path, page_count)
                                                 : CommentStore::with_empty_pages(page_count);
        const int ready = 0;
        if (::write(report_fd, &ready, sizeof ready) != sizeof ready) return 3;
        for (int count = count_points(store);; ++count) {
            store.page_object(count % page_count)[id_of(count).toStdString()] =
                CommentStore::new_record(QStringLiteral("Bemerkung %1: Druckstufe prüfen").arg(count),
                                         response_of(count), (count % 97) / 97.0, (count % 89) / 89.0);
            write_comment_file(store, path);
            const int saved = count + 1;
            if (::write(report_fd, &saved, sizeof saved) != sizeof saved) return 3;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "child: %s\n", error.what());
        return 2;
    }
}

struct Figures {
    int kills = 0;
    int kills_before_first_save = 0;  // after the child was ready
    long saves = 0;
    int torn = 0;
    long lost_points = 0;
    int strays_left_by_kills = 0;
    int strays_not_removed = 0;
    int child_errors = 0;
};

QStringList strays_in(const QString& folder) {
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (is_temporary_of(QFile::encodeName(entry), file_name)) found << QDir(folder).filePath(entry);
    return found;
}

bool is_aged(const QString& path) {
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           info.st_mtime < std::time(nullptr) - stray_minimum_age.count();
}

// Ages a stray past the stray age, as if the user came back to the document later.
void age(const QString& path) {
    const timespec old_time{std::time(nullptr) - 2 * stray_minimum_age.count(), 0};
    const timespec times[2] = {old_time, old_time};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Checks the file after a kill: it parses and holds points 0 .. committed-1 with their texts.
void check_file(const QString& path, int committed, Figures& figures) {
    if (committed == 0 && !QFile::exists(path)) return;
    try {
        const CommentStore store = load_comment_file(path, page_count);
        for (int i = 0; i < committed; ++i) {
            const auto page = store.json().find(CommentStore::page_key(i % page_count));
            const bool found = page != store.json().end() && page->contains(id_of(i).toStdString()) &&
                               CommentStore::response(page->at(id_of(i).toStdString())) == response_of(i);
            if (!found) ++figures.lost_points;
        }
    } catch (const std::exception& error) {
        ++figures.torn;
        std::fprintf(stderr, "torn after kill %d: %s\n", figures.kills, error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return run_child(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int longest_delay_ms = argc > 2 ? std::atoi(argv[2]) : 25;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, longest_delay_ms * 1000);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(file_name);
    const QByteArray path_bytes = QFile::encodeName(path);
    Figures figures;
    int committed = 0;  // the points the last child reported as saved
    QElapsedTimer timer;
    timer.start();

    while (figures.kills < kills) {
        int report[2];
        if (::pipe(report) != 0) return 10;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            const QByteArray fd = QByteArray::number(report[1]);
            execl("/proc/self/exe", argv[0], "--child", path_bytes.constData(), fd.constData(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(report[1]);
        // Starting a process and loading the file take longer than a save: the random moment is
        // counted from when the child is ready, so that the kills land among the saves.
        pollfd ready{report[0], POLLIN, 0};
        int first = -1;
        if (::poll(&ready, 1, 10000) == 1 && ::read(report[0], &first, sizeof first) == sizeof first && first == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        // The write end is closed now: everything the child reported is in the pipe.
        int saves_this_run = 0, saved;
        while (::read(report[0], &saved, sizeof saved) == sizeof saved) {
            committed = saved;
            ++saves_this_run;
        }
        ::close(report[0]);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            ++figures.child_errors;
            if (figures.child_errors > 20) break;
            continue;
        }
        ++figures.kills;
        figures.saves += saves_this_run;
        if (saves_this_run == 0) ++figures.kills_before_first_save;

        check_file(path, committed, figures);
        for (const QString& stray : strays_in(dir.path())) {
            // An aged stray outlived a save that should have removed it.
            if (is_aged(stray)) {
                if (saves_this_run > 0) ++figures.strays_not_removed;
                continue;
            }
            ++figures.strays_left_by_kills;
            age(stray);
        }
    }

    const double seconds = timer.elapsed() / 1000.0;
    std::printf("seed %u, kills after 0 to %d ms\n", seed, longest_delay_ms);
    std::printf("kills                     %d (%d before the child's first save)\n", figures.kills,
                figures.kills_before_first_save);
    std::printf("saves reported            %ld (final file: %d points, %lld bytes)\n", figures.saves,
                committed, static_cast<long long>(QFileInfo(path).size()));
    std::printf("torn or empty files       %d\n", figures.torn);
    std::printf("lost points               %ld\n", figures.lost_points);
    std::printf("strays left by kills      %d (aged, then expected gone after the next save)\n",
                figures.strays_left_by_kills);
    std::printf("strays not removed        %d\n", figures.strays_not_removed);
    std::printf("children that did not die by the kill: %d\n", figures.child_errors);
    std::printf("time                      %.1f s\n", seconds);
    const bool clean = figures.torn == 0 && figures.lost_points == 0 && figures.strays_not_removed == 0 &&
                       figures.child_errors == 0;
    return clean ? 0 : 1;
}
