#include "pdf/owned_context.h"

namespace tallimar::pdf {

namespace {

// Warnings about odd but readable input are no use on standard error of a desktop program.
void ignore_warning(void*, const char*) {}

}  // namespace

OwnedContext::OwnedContext() : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
    if (!ctx_) throw PdfError("Cannot create a MuPDF context (out of memory)");
    fz_set_warning_callback(ctx_, ignore_warning, nullptr);
}

OwnedContext::~OwnedContext() { fz_drop_context(ctx_); }

QString OwnedContext::caught_message() const {
    const char* message = fz_caught_message(ctx_);
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("unknown MuPDF error");
}

}  // namespace tallimar::pdf
