#pragma once

// The process's own memory figures, for benchmarks that print them.

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cstdio>

namespace tallimar::bench {

// A figure of /proc/self/status in kB: "VmRSS" now, "VmHWM" the peak so far.
inline long status_kb(const QByteArray& key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs work in a child process whose peak starts anew, so that its memory figures are its own, and
// waits for it.
template <typename Work>
void run_in_child(Work work) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QFile reset("/proc/self/clear_refs");
        if (reset.open(QIODevice::WriteOnly)) reset.write("5");  // the peak starts anew
        reset.close();
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace tallimar::bench
