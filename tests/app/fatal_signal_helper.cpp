// A process that crashes on purpose, for fatal_signal_test: it opens a debug log at argv[1], installs
// the fatal-signal handlers as the application does, and then ends itself the way argv[2] says
// ("segv", "overflow" or "abort"), on the main thread or, with argv[3] "thread", on a QThread.
// "churn" instead starts and joins many threads and fails when that leaves memory mappings behind.
#include <sys/mman.h>
#include <sys/resource.h>

#include <QThread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "base/crash_hook.h"
#include "base/debug_log.h"

namespace {

// Each call keeps a kilobyte of its own frame in use, so the compiler can neither inline the
// recursion away nor turn it into a loop.
__attribute__((noinline)) std::size_t recurse(std::size_t depth) {
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == SIZE_MAX) return 0;
    return recurse(depth + 1) + std::size_t(frame[0]);
}

// A write into a page that allows no access: a real fault, not a signal sent by kill or raise.
void write_to_protected_page() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::exit(5);
    *static_cast<volatile int*>(page) = 1;
}

int mapping_count() {
    std::ifstream maps("/proc/self/maps");
    int lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    return lines;
}

void run(const std::function<void()>& action, bool on_thread) {
    if (!on_thread) {
        action();
        return;
    }
    QThread* thread = QThread::create(action);
    thread->start();
    thread->wait();
    delete thread;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    // The test needs the signal, not a core file.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    QString error;
    if (!tallimar::DebugLog::open(QString::fromLocal8Bit(argv[1]), &error)) return 3;
    tallimar::install_fatal_signal_handlers();

    const std::string mode = argv[2];
    const bool on_thread = argc > 3 && std::strcmp(argv[3], "thread") == 0;
    if (mode == "segv") run(write_to_protected_page, on_thread);
    if (mode == "overflow") run([] { recurse(0); }, on_thread);
    if (mode == "abort") run([] { std::abort(); }, on_thread);
    if (mode == "churn") {
        run([] {}, true);  // Qt's own first-use mappings are not counted
        const int before = mapping_count();
        for (int i = 0; i < 200; ++i) run([] {}, true);
        const int after = mapping_count();
        std::printf("mappings before %d, after %d\n", before, after);
        return after - before < 20 ? 0 : 1;
    }
    return 4;  // still alive: the mode did not end the process
}
