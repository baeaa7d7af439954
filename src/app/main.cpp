#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <exception>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "app/application.h"
#include "app/application_icon.h"
#include "app/command_line.h"
#include "app/first_paint.h"
#include "app/main_window.h"
#include "app/paths.h"
#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "pdf/office_conversion.h"
#include "pdf/opening_ahead.h"
#include "pdf/warnings.h"
#include "view/view_position.h"

using namespace tallimar;

namespace {

// Beside the executable when that folder takes the log (a build or portable folder), otherwise in
// the user's data folder; an installed program never writes into the system's program folder.
bool open_debug_log() {
    QString error;
    if (!is_installed_layout() && DebugLog::open(get_resource_path("debug_log.txt"), &error)) return true;
    const QString fallback = fallback_log_path();
    QDir().mkpath(QFileInfo(fallback).absolutePath());
    QString fallback_error;
    if (DebugLog::open(fallback, &fallback_error)) return true;
    std::fprintf(stderr, "Cannot open the debug log: %s\n%s\n", qPrintable(error),
                 qPrintable(fallback_error));
    return false;
}

// The font configuration (some fifty files of rules and the font caches) is read on a thread of its
// own while the application object connects to the display. The toolkit reads it on its first
// text otherwise, in the middle of building the window; once read, its reading finds it there.
void read_font_configuration_ahead() {
    std::thread([] { FcInit(); }).detach();
}

int answer(const CommandLine& line) {
    const QByteArray text = line.text.toLocal8Bit();
    std::fputs(text.constData(), line.action == CommandLine::Action::Print ? stdout : stderr);
    return line.action == CommandLine::Action::Print ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The log writes in the system's default encoding, so take it from the environment first.
    std::setlocale(LC_ALL, "");
    set_application_identity();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto early = early_command_line_answer(arguments)) return answer(*early);
    read_font_configuration_ahead();
    if (!open_debug_log()) return 1;

    const QString manual_path = get_manual_path();
    if (QFileInfo::exists(manual_path))
        DebugLog::write(LogLevel::Info, "Manual found at: " + manual_path);
    else
        DebugLog::write(LogLevel::Error, "Manual NOT found at: " + manual_path);

    pdf::set_warning_handler([](const QString& message) { DebugLog::write(LogLevel::Warning, message); });
    install_fatal_signal_handlers();
    try {
        // The document named on the command line opens, and its first page is drawn, on a thread
        // of its own while the application object and the window are made.
        std::unique_ptr<pdf::OpeningAhead> ahead;
        // A Word or text document is converted first, once the window can show its progress.
        if (const QString early = document_named_early(arguments);
            !early.isEmpty() && !pdf::is_converted_document(early))
            ahead =
                std::make_unique<pdf::OpeningAhead>(early, remembered_page(early), PageColumn::start_zoom, 0);
        // The menu bar stays in the window on every desktop. Asking the desktop for a menu bar of
        // its own goes through the session bus and holds up the window being built.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
        TallimarApplication app(argc, argv);
        set_desktop_entry();
        // Qt has taken its own options out of the arguments by now.
        const CommandLine line = parse_command_line(app.arguments());
        if (line.action != CommandLine::Action::Run) return answer(line);
        PDFViewer window;
        window.open_ahead(std::move(ahead));
        window.show();
        prepare_first_paint(&window);
        // The page is what the user waits for: the rest of the window is drawn right after it.
        paint_first_only(&window, window.page_column().scroll_area()->viewport());
        // Reading the icon's images and handing all its sizes to the window system would hold up
        // the first page.
        after_first_paint(&window, set_application_icon);
        // Opened from the event loop, once the window is up, so that a failure's box stands over it.
        if (!line.file.isEmpty())
            QTimer::singleShot(0, &window,
                               [&window, file = line.file] { run_guarded([&] { window.load_pdf(file); }); });
        return app.exec();
    } catch (...) {
        handle_current_exception();
        return 1;
    }
}
