#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <exception>

#include "app/crash_hook.h"
#include "app/debug_log.h"
#include "app/main_window.h"
#include "app/paths.h"
#include "pdf/warnings.h"

using namespace tallimar;

namespace {

// Beside the executable when that folder takes the log, otherwise in the user's data folder.
bool open_debug_log() {
    QString error;
    if (DebugLog::open(get_resource_path("debug_log.txt"), &error)) return true;
    const QString fallback = fallback_log_path();
    QDir().mkpath(QFileInfo(fallback).absolutePath());
    QString fallback_error;
    if (DebugLog::open(fallback, &fallback_error)) return true;
    std::fprintf(stderr, "Cannot open the debug log: %s\n%s\n", qPrintable(error),
                 qPrintable(fallback_error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The log writes in the system's default encoding, so take it from the environment first.
    std::setlocale(LC_ALL, "");
    if (!open_debug_log()) return 1;

    const QString manual_path = get_resource_path("manual_E.md");
    if (QFileInfo::exists(manual_path))
        DebugLog::write(LogLevel::Info, "Manual found at: " + manual_path);
    else
        DebugLog::write(LogLevel::Error, "Manual NOT found at: " + manual_path);

    pdf::set_warning_handler([](const QString& message) { DebugLog::write(LogLevel::Warning, message); });
    install_fatal_signal_handlers();
    try {
        TallimarApplication app(argc, argv);
        PDFViewer window;
        window.show();
        return app.exec();
    } catch (...) {
        handle_current_exception();
        return 1;
    }
}
