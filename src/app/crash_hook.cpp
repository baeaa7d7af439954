/*
 * Reports failures on two paths. An exception caught around event delivery is rethrown to find its
 * type, then goes to the debug log and stderr with its message and call chain, and the event loop
 * goes on. A fatal signal writes one line to both places from a fixed buffer, and then ends the
 * process.
 */
#include "app/crash_hook.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/debug_log.h"
#include "base/error.h"

namespace tallimar {

void handle_exception(const std::string& exc_type, const std::string& exc_value,
                      const std::string& exc_traceback) {
    const std::string report =
        "Call chain (most recent call first):\n" + exc_traceback + exc_type + ": " + exc_value + "\n";
    DebugLog::write(LogLevel::Critical, "Unhandled crash\n" + QString::fromStdString(report));
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
}

void handle_current_exception() {
    try {
        // Call this only from a catch block: a bare throw with no exception in flight ends in
        // std::terminate.
        throw;
    } catch (const Error& error) {
        handle_exception(demangled_type_name(error), error.what(), error.call_chain());
    } catch (const std::exception& error) {
        // The chain is taken here, after unwinding, so it shows the catching side and not the
        // throw.
        handle_exception(demangled_type_name(error), error.what(), current_call_chain(2));
    } catch (...) {
        handle_exception("unknown exception", "(no message)", current_call_chain(2));
    }
}

bool TallimarApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_current_exception();
        return false;
    }
}

namespace {

void on_fatal_signal(int signal_number) {
    char line[128];
    const char* name = sigabbrev_np(signal_number);
    const int n = std::snprintf(line, sizeof line, "CRITICAL:root:Fatal signal %d (SIG%s)\n", signal_number,
                                name ? name : "?");
    if (n > 0) DebugLog::write_raw_signal_safe(line, size_t(n));
    const ssize_t ignored = ::write(STDERR_FILENO, line, size_t(n > 0 ? n : 0));
    (void)ignored;
    // With the default action back, the raised signal, blocked until this handler returns, ends
    // the process with its true cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_fatal_signal_handlers() {
    // The handler gets a stack of its own so a stack overflow can still be logged.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    // Static, because the kernel keeps using this memory after the function returns.
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal_number, &action, nullptr);
}

}  // namespace tallimar
