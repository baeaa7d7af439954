#pragma once

#include <QString>

namespace tallimar {

enum class LogLevel { Debug, Info, Warning, Error, Critical };

// The debug log: one file opened for appending at start-up and held open for the process's life.
// Every record is "{LEVEL}:root:{message}", written with one write(2) so it is on disk at once.
class DebugLog {
public:
    // Opens the log at path; false (with the reason in error) when it cannot be opened.
    static bool open(const QString& path, QString* error);
    static bool is_open();
    static QString path();
    static void write(LogLevel level, const QString& message);

    // Called from the fatal-signal handler: async-signal-safe, raw bytes only.
    static void write_raw_signal_safe(const char* text, unsigned long length);
};

// Where the log lives: beside the executable, or, when that folder cannot be written (an installed
// copy), in the user's data folder for the application.
QString fallback_log_path();

// Text in the system's default encoding; characters it cannot represent become backslash escapes
// (\xNN, \uNNNN, \UNNNNNNNN).
QByteArray encode_for_log(const QString& text);

}  // namespace tallimar
