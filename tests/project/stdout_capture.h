/*
 * Points the standard output descriptor at a temporary file on construction and puts the saved one
 * back at the first text() call or on destruction.
 */
#pragma once

#include <unistd.h>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>

namespace tallimar::test {

// Collects what the process prints to standard output between construction and text().
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        file_.open();
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    QString text() {
        restore();
        QFile captured(file_.fileName());
        return captured.open(QIODevice::ReadOnly) ? QString::fromUtf8(captured.readAll()) : QString();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        // Buffered text must reach the file before the descriptor changes, or it would appear on
        // the real output.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace tallimar::test
