// Fault injection for tests: a library preloaded into a test process that passes every call on to
// the C library until a test arms it (see fault_shim.h). Real disk faults cannot be produced on
// demand; this makes one chosen call of the code under test fail as a failing disk would.
#include "fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

enum class Kind { none, open, write, sync, close, rename };

// The armed plan and its tally: tallimar_fault_arm fills it in and the hooks update it. Its fields
// are plain variables, so counting must compare the thread id first; a thread that is not armed
// then reads none of them.
struct Plan {
    Kind kind = Kind::none;
    long nth = 0;
    int error = 0;
    char folder[PATH_MAX] = {};
    std::size_t folder_length = 0;
    long max_write = 0;
    long seen = 0;
    bool fired = false;
    char failed_path[PATH_MAX] = {};
};

Plan plan;
std::atomic<pid_t> armed_thread{0};

template <typename F>
F next(const char* name) {
    // RTLD_NEXT starts the search after this library, which yields the C library's function; an
    // ordinary call by that name would come back to the hook and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool counting(Kind kind) { return armed_thread.load() == gettid() && plan.kind == kind; }

bool is_below_folder(const char* path) {
    // The character after the prefix must end the path or a component: for /tmp/a, both /tmp/a and
    // /tmp/a/x match but /tmp/ab does not. So the folder must be given without a trailing slash.
    if (std::strncmp(path, plan.folder, plan.folder_length) != 0) return false;
    const char after = path[plan.folder_length];
    return after == '\0' || after == '/';
}

bool path_of_fd(int fd, char* path, std::size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so one byte is kept back for it. For a pipe or socket the link
    // text is no absolute path and fails the folder test.
    const ssize_t length = readlink(link, path, size - 1);
    if (length < 0) return false;
    path[length] = '\0';
    return true;
}

// Joins a relative path to the working directory, without resolving dot-dot or links. If getcwd
// fails, the path stays relative and cannot match an absolute folder.
void absolute(const char* path, char* out, std::size_t size) {
    if (path[0] == '/' || !getcwd(out, size)) {
        std::snprintf(out, size, "%s", path);
        return;
    }
    const std::size_t length = std::strlen(out);
    std::snprintf(out + length, size - length, "/%s", path);
}

// Counts a call that touches path; true when it is the one to fail.
bool strikes(const char* path) {
    if (!is_below_folder(path)) return false;
    // Equality makes the fault strike once: with nth 2 the first and third calls pass, yet still
    // count. With nth 0 nothing fails and the plan merely counts.
    if (++plan.seen != plan.nth) return false;
    plan.fired = true;
    std::snprintf(plan.failed_path, sizeof plan.failed_path, "%s", path);
    return true;
}

bool strikes_fd(Kind kind, int fd) {
    if (!counting(kind)) return false;
    char path[PATH_MAX];
    return path_of_fd(fd, path, sizeof path) && strikes(path);
}

bool fd_is_counted(int fd) {
    char path[PATH_MAX];
    return path_of_fd(fd, path, sizeof path) && is_below_folder(path);
}

template <typename Open>
int open_with(Open real, const char* path, int flags, mode_t mode) {
    if (counting(Kind::open)) {
        char full[PATH_MAX];
        absolute(path, full, sizeof full);
        if (strikes(full)) {
            errno = plan.error;
            return -1;
        }
    }
    return real(path, flags, mode);
}

mode_t mode_argument(int flags, va_list args) {
    // The third argument exists only with these flags, and reading it otherwise is undefined.
    // O_TMPFILE contains the O_DIRECTORY bit, so its whole mask is compared; a test for nonzero
    // would also accept a plain folder open.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

void tallimar_fault_arm(const char* kind, long nth, int error, const char* folder, long max_write) {
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"open", Kind::open},
                 {"write", Kind::write},
                 {"sync", Kind::sync},
                 {"close", Kind::close},
                 {"rename", Kind::rename}};
    // Clears the count and result of an earlier plan. A kind that matches no name in the table
    // leaves Kind::none, which no hook asks for.
    plan = Plan();
    for (const auto& k : kinds)
        if (std::strcmp(k.name, kind) == 0) plan.kind = k.kind;
    plan.nth = nth;
    plan.error = error;
    std::snprintf(plan.folder, sizeof plan.folder, "%s", folder);
    plan.folder_length = std::strlen(plan.folder);
    plan.max_write = max_write;
    armed_thread.store(gettid());
}

long tallimar_fault_disarm(int* fired, char* failed_path, std::size_t failed_path_size) {
    armed_thread.store(0);
    if (fired) *fired = plan.fired ? 1 : 0;
    if (failed_path && failed_path_size) std::snprintf(failed_path, failed_path_size, "%s", plan.failed_path);
    return plan.seen;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return open_with(real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return open_with(real, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t count) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    // Shortens the call without counting it; strikes_fd then counts it once. With max_write 100, a
    // caller writing 250 bytes gets 100, 100 and 50 through in three counted calls.
    if (counting(Kind::write) && plan.max_write > 0 && count > size_t(plan.max_write) && fd_is_counted(fd))
        count = size_t(plan.max_write);
    if (strikes_fd(Kind::write, fd)) {
        errno = plan.error;
        return -1;
    }
    return real(fd, data, count);
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    if (strikes_fd(Kind::sync, fd)) {
        errno = plan.error;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    if (strikes_fd(Kind::sync, fd)) {
        errno = plan.error;
        return -1;
    }
    return real(fd);
}

int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    if (strikes_fd(Kind::close, fd)) {
        // The path was looked up while the descriptor was still open. errno is set after the real
        // close, which may change it.
        real(fd);
        errno = plan.error;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (counting(Kind::rename)) {
        char full_from[PATH_MAX], full_to[PATH_MAX];
        absolute(from, full_from, sizeof full_from);
        absolute(to, full_to, sizeof full_to);
        // One rename counts once even when both paths lie below the folder, and then the source is
        // the path reported. If neither does, strikes rejects full_to without counting.
        if (strikes(is_below_folder(full_from) ? full_from : full_to)) {
            errno = plan.error;
            return -1;
        }
    }
    return real(from, to);
}
}
