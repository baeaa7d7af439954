#pragma once

#include <QProcess>
#include <QtGlobal>

namespace tallimar::test {

// The pid of a process that ran and has been reaped: no process has it now.
inline qint64 dead_pid() {
    QProcess process;
    process.start("/bin/true", {});
    if (!process.waitForStarted()) qFatal("cannot start /bin/true");
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

// A child that runs until the test ends.
class RunningChild {
public:
    RunningChild() {
        process_.start("/bin/sleep", {"300"});
        if (!process_.waitForStarted()) qFatal("cannot start /bin/sleep");
    }
    ~RunningChild() {
        process_.kill();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

}  // namespace tallimar::test
