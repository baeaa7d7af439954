#include "pdf/context.h"

#include <cstdio>
#include <mutex>

#include "pdf/document.h"
#include "pdf/page_recording.h"
#include "pdf/run_limit_impl.h"
#include "pdf/warnings.h"

namespace tallimar::pdf {

namespace {

// Decoded fonts and images are cached up to this size; a document view holds its page images
// apart from it, so the cache is kept well below MuPDF's default.
constexpr size_t store_bytes = 96u << 20;

std::function<void(const QString&)>& warning_handler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// Kept to a few: a badly damaged file can warn thousands of times.
constexpr std::size_t captured_warnings = 8;

thread_local WarningCapture* current_capture = nullptr;

// Called from inside MuPDF: nothing may unwind through its frames, not even a failed allocation.
void report(const char* prefix, const char* message) noexcept {
    try {
        const QString text = QString::fromUtf8(prefix) + QString::fromUtf8(message);
        if (warning_handler()) {
            warning_handler()(text);
            return;
        }
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    } catch (...) {
    }
}

// Once a run is cut short, MuPDF meets a refused allocation in every object it still tries (each of
// 100,000 annotations, say) and warns for each: those say nothing about the file and are not kept.
void on_warning(void*, const char* message) {
    if (current_run_interrupted()) return;
    WarningCapture::note(message);
    report("MuPDF warning: ", message);
}
void on_error(void*, const char* message) {
    if (current_run_interrupted()) return;
    WarningCapture::note(message);
    report("MuPDF error: ", message);
}

// MuPDF's own locks: its caches are shared by the contexts of all threads.
std::mutex mupdf_locks[FZ_LOCK_MAX];
void lock_mupdf(void*, int lock) { mupdf_locks[lock].lock(); }
void unlock_mupdf(void*, int lock) { mupdf_locks[lock].unlock(); }
const fz_locks_context shared_locks = {nullptr, lock_mupdf, unlock_mupdf};

// The context of a thread that draws pages, while it does; the first thread's own otherwise.
thread_local fz_context* thread_context = nullptr;

fz_context* first_context() {
    static fz_context* const ctx = [] {
        fz_context* c = fz_new_context(limited_allocator(), &shared_locks, store_bytes);
        if (!c) throw PdfError("Cannot start the PDF renderer (out of memory)");
        fz_set_warning_callback(c, on_warning, nullptr);
        fz_set_error_callback(c, on_error, nullptr);
        bool failed = false;
        fz_try(c) { fz_register_document_handlers(c); }
        fz_catch(c) { failed = true; }
        if (failed) throw PdfError("Cannot start the PDF renderer: " + caught_message(c));
        return c;
    }();
    return ctx;
}

}  // namespace

fz_context* context() { return thread_context ? thread_context : first_context(); }

DrawingThreadContext::DrawingThreadContext() : ctx_(fz_clone_context(first_context())) {
    if (!ctx_) throw PdfError("Cannot start the PDF renderer for another thread (out of memory)");
    fz_set_warning_callback(ctx_, on_warning, nullptr);
    fz_set_error_callback(ctx_, on_error, nullptr);
}

DrawingThreadContext::~DrawingThreadContext() { fz_drop_context(ctx_); }

void DrawingThreadContext::enter() { thread_context = ctx_; }

void DrawingThreadContext::leave() { thread_context = nullptr; }

WarningCapture::WarningCapture() : outer_(current_capture) { current_capture = this; }
WarningCapture::~WarningCapture() { current_capture = outer_; }

void WarningCapture::note(const char* message) noexcept {
    WarningCapture* capture = current_capture;
    if (!capture || !message || capture->messages_.size() >= captured_warnings) return;
    try {
        capture->messages_.emplace_back(message);
    } catch (...) {
    }
}

std::string caught_message(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    if (message && *message) return message;
    return "the PDF renderer failed without saying why";
}

void set_warning_handler(std::function<void(const QString&)> handler) {
    warning_handler() = std::move(handler);
}

fz_buffer* write_document_to_buffer(fz_context* ctx, pdf_document* doc, const pdf_write_options& options) {
    fz_buffer* buffer = fz_new_buffer(ctx, 64 * 1024);
    fz_output* out = nullptr;
    fz_var(out);
    fz_try(ctx) {
        pdf_write_options writable = options;
        out = fz_new_output_with_buffer(ctx, buffer);
        pdf_write_document(ctx, doc, out, &writable);
        fz_close_output(ctx, out);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_rethrow(ctx);
    }
    return buffer;
}

QByteArray take_buffer(fz_context* ctx, fz_buffer* buffer) {
    if (!buffer) return {};
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fz_drop_buffer(ctx, buffer);
    return bytes;
}

}  // namespace tallimar::pdf
