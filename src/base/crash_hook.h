#pragma once

#include <string>
#include <utility>

namespace tallimar {

// The crash hook: logs "Unhandled crash" at CRITICAL with the error's kind, message and call chain,
// writes the same report to standard error, and returns so the event loop carries on.
void handle_exception(const std::string& exc_type, const std::string& exc_value,
                      const std::string& exc_traceback);

// Hands the exception being handled (call it inside a catch block) to the crash hook.
void handle_current_exception();

// Runs a command; whatever escapes it goes to the crash hook.
template <typename F>
void run_guarded(F&& command) {
    try {
        std::forward<F>(command)();
    } catch (...) {
        handle_current_exception();
    }
}

// Fatal signals (a stack overflow included) write what they can to the log, then end the process
// with the same signal.
void install_fatal_signal_handlers();

}  // namespace tallimar
