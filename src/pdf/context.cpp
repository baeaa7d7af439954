#include "pdf/context.h"

#include <cstdio>

#include "pdf/document.h"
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

void on_warning(void*, const char* message) {
    WarningCapture::note(message);
    report("MuPDF warning: ", message);
}
void on_error(void*, const char* message) {
    WarningCapture::note(message);
    report("MuPDF error: ", message);
}

}  // namespace

fz_context* context() {
    static fz_context* const ctx = [] {
        fz_context* c = fz_new_context(nullptr, nullptr, store_bytes);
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
