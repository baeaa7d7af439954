#include "base/crash_hook.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "base/debug_log.h"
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
        throw;
    } catch (const Error& error) {
        handle_exception(demangled_type_name(error), error.what(), error.call_chain());
    } catch (const std::exception& error) {
        handle_exception(demangled_type_name(error), error.what(), current_call_chain(2));
    } catch (...) {
        handle_exception("unknown exception", "(no message)", current_call_chain(2));
    }
}

namespace {

// Everything below runs in, or prepares for, the fatal-signal handler: only async-signal-safe calls
// (write, sigaction, raise) once a signal has arrived, no allocation, no stdio, no locale.

struct SignalName {
    int number;
    const char* name;
};

constexpr SignalName handled_signals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

const char* signal_name(int signal_number) {
    for (const SignalName& entry : handled_signals)
        if (entry.number == signal_number) return entry.name;
    return "SIG?";
}

// A small fixed buffer filled without snprintf, which may take locks and allocate.
class SignalLine {
public:
    void append(const char* text) {
        while (*text && length_ < sizeof text_) text_[length_++] = *text++;
    }
    void append_decimal(int value) {
        char digits[12];
        int count = 0;
        // Counted in unsigned so the most negative int has a magnitude too.
        unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
        do {
            digits[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (value < 0) append("-");
        while (count > 0 && length_ < sizeof text_) text_[length_++] = digits[--count];
    }
    const char* data() const { return text_; }
    size_t size() const { return length_; }

private:
    char text_[128];
    size_t length_ = 0;
};

void on_fatal_signal(int signal_number) {
    const int saved_errno = errno;
    SignalLine line;
    line.append("CRITICAL:root:Fatal signal ");
    line.append_decimal(signal_number);
    line.append(" (");
    line.append(signal_name(signal_number));
    line.append(")\n");
    DebugLog::write_raw_signal_safe(line.data(), line.size());
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;

    // SA_RESETHAND has already restored the default action; it is set again in case another thread
    // faulted at the same moment. A signal sent from outside is raised anew and ends the process
    // once the handler returns and unblocks it; a real fault ends it when the faulting instruction
    // runs again.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    errno = saved_errno;
}

// The handler's own stack. sigaltstack is per thread and a new thread starts without one, so every
// thread needs its own for a stack overflow there to reach the handler.
constexpr size_t alternate_stack_bytes = 64 * 1024;

std::atomic<bool> handlers_installed{false};

size_t page_bytes() { return size_t(sysconf(_SC_PAGESIZE)); }

// Gives the calling thread an alternate signal stack unless it has one already (a sanitizer's
// runtime sets up its own, and frees it at thread exit itself). Returns the mapping it made, or
// null. The lowest page stays inaccessible so that a handler overflowing its stack faults
// instead of writing over other memory.
void* ensure_alternate_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return nullptr;
    const size_t guard = page_bytes();
    void* mapping = mmap(nullptr, guard + alternate_stack_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    mprotect(mapping, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = alternate_stack_bytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, guard + alternate_stack_bytes);
        return nullptr;
    }
    return mapping;
}

// Runs at the exit of a thread that got its stack from ensure_alternate_stack (pthread_exit and
// cancellation included).
void release_alternate_stack(void* mapping) {
    stack_t current{};
    const char* ours = static_cast<char*>(mapping) + page_bytes();
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == ours) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
    }
    munmap(mapping, page_bytes() + alternate_stack_bytes);
}

pthread_key_t alternate_stack_key() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        pthread_key_create(&k, release_alternate_stack);
        return k;
    }();
    return key;
}

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* start_with_alternate_stack(void* start_pointer) {
    const ThreadStart start = *static_cast<ThreadStart*>(start_pointer);
    delete static_cast<ThreadStart*>(start_pointer);
    if (void* mapping = ensure_alternate_stack()) pthread_setspecific(alternate_stack_key(), mapping);
    return start.routine(start.argument);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate next_pthread_create() {
    static const auto next = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

}  // namespace

void install_fatal_signal_handlers() {
    // The thread that installs the handlers (the main thread) keeps its stack for the process's life.
    ensure_alternate_stack();
    alternate_stack_key();
    handlers_installed = true;

    // The functions the handler calls are bound now, so the first signal does not run the dynamic
    // linker's lazy symbol lookup on the small stack.
    const ssize_t ignored = ::write(STDERR_FILENO, "", 0);
    (void)ignored;
    raise(0);
    DebugLog::write_raw_signal_safe("", 0);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const SignalName& entry : handled_signals) sigaction(entry.number, &action, nullptr);
}

}  // namespace tallimar

// Every thread is created through here: Qt's, the standard library's and our own call
// pthread_create through the dynamic linker, which finds this definition in the executable before
// the C library's. Once the handlers are installed, each new thread gets an alternate signal stack
// before it runs anything, so that a stack overflow on any thread is logged like one on the main
// thread. Threads that exist before install_fatal_signal_handlers() have none, and a stack overflow
// there ends the process without a record.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
    const auto next = tallimar::next_pthread_create();
    if (!next) return EAGAIN;
    if (!tallimar::handlers_installed) return next(thread, attributes, routine, argument);
    auto* start = new (std::nothrow) tallimar::ThreadStart{routine, argument};
    if (!start) return EAGAIN;
    const int result = next(thread, attributes, tallimar::start_with_alternate_stack, start);
    if (result != 0) delete start;
    return result;
}
