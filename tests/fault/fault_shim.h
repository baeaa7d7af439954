#pragma once

// The control functions of the fault shim (fault_shim.cpp), a library preloaded into a test process
// with LD_PRELOAD. Tests find them with dlsym, so that a test run without the shim can say so
// instead of passing unharmed.

#include <cstddef>

extern "C" {

// From now on, in the calling thread only, counts the calls of one kind that touch a path equal to or
// below folder (an absolute path): "open" (open, open64), "write", "sync" (fsync, fdatasync),
// "close" or "rename" (either path). The nth such call (from 1) fails with error and does nothing,
// except that a failing close still releases the descriptor, as on Linux. With max_write > 0 every
// counted write writes at most that many bytes, so that a long write takes many calls.
void tallimar_fault_arm(const char* kind, long nth, int error, const char* folder, long max_write);

// Stops counting. Returns how many calls of the armed kind were counted; *fired tells whether the
// nth failed, and failed_path receives the path that call touched.
long tallimar_fault_disarm(int* fired, char* failed_path, std::size_t failed_path_size);
}
