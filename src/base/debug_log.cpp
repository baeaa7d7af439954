/*
 * Turns messages into log records and appends them to a single file whose descriptor is kept in
 * the atomic log_fd. Ordinary records are encoded, given their level prefix and passed to
 * write_all; the signal path sends its bytes to write_all unformatted. Both read log_fd once per
 * call and do nothing while it is -1, so records made before a successful open() are dropped
 * silently.
 */
#include "base/debug_log.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <QDir>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace tallimar {

namespace {

// Read by the fatal-signal handler, which may interrupt any thread: a lock-free atomic is the only
// kind of shared variable it may safely read.
std::atomic<int> log_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// Not atomic, unlike log_fd, so the signal path must not read it.
QString log_path;

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Critical:
            return "CRITICAL";
    }
    return "INFO";
}

// Continues after partial writes and retries on EINTR; after another error or a zero return the
// rest is dropped without a report. The signal handler runs this too, so it must not allocate or
// lock.
void write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= size_t(n);
    }
}

void append_escape(QByteArray& out, char32_t c) {
    char buffer[16];
    if (c < 0x100)
        std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
    else if (c < 0x10000)
        std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
    else
        std::snprintf(buffer, sizeof buffer, "\\U%08x", unsigned(c));
    out += buffer;
}

}  // namespace

QByteArray encode_for_log(const QString& text) {
    const QByteArray codeset = QByteArray(nl_langinfo(CODESET)).toUpper();
    if (codeset == "UTF-8" || codeset == "UTF8") return text.toUtf8();
    const char32_t limit = codeset.startsWith("ISO-8859-1") || codeset == "ISO8859-1" ? 0x100 : 0x80;
    QByteArray out;
    // Walks code points rather than UTF-16 units, so U+1F600 gives the single escape \U0001f600,
    // not two for its surrogates.
    for (const char32_t c : text.toUcs4()) {
        if (c < limit)
            out += char(c);
        else
            append_escape(out, c);
    }
    return out;
}

bool DebugLog::open(const QString& path, QString* error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = QString("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A failed open never gets here, so the previous log stays in use. The new descriptor is
    // stored before the old one is closed.
    const int previous = log_fd.exchange(fd);
    if (previous >= 0) ::close(previous);
    log_path = path;
    return true;
}

bool DebugLog::is_open() { return log_fd >= 0; }

QString DebugLog::path() { return log_path; }

void DebugLog::write(LogLevel level, const QString& message) {
    const int fd = log_fd;
    if (fd < 0) return;
    QByteArray record = QByteArray(level_name(level)) + ":root:" + encode_for_log(message);
    // The report from handle_exception already ends in a newline, so it gets no second one.
    if (!record.endsWith('\n')) record += '\n';
    write_all(fd, record.constData(), size_t(record.size()));
}

void DebugLog::write_raw_signal_safe(const char* text, unsigned long length) {
    const int fd = log_fd;
    if (fd >= 0) write_all(fd, text, length);
}

// Builds the path only: open() creates a missing file but not a missing folder.
QString fallback_log_path() {
    QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
    if (data_home.isEmpty()) data_home = QDir::homePath() + "/.local/share";
    return data_home + "/tallimar/debug_log.txt";
}

}  // namespace tallimar
