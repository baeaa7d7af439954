#pragma once

// For src/pdf only: the one MuPDF context of the process and the translation of its errors.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QByteArray>
#include <string>
#include <vector>

namespace tallimar::pdf {

// Created on first use and kept for the process's life.
fz_context* context();

// The message of the error just caught, for use inside fz_catch. MuPDF can reach fz_catch with
// no message at all for some damaged files; that still is a failure.
std::string caught_message(fz_context* ctx);

// While one lives, MuPDF's warnings on this thread are also kept here (the first few), so that a
// failure can say what MuPDF found wrong with a file. Captures nest; the innermost one collects.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    // Called from MuPDF's warning callback; never throws.
    static void note(const char* message) noexcept;

private:
    std::vector<std::string> messages_;
    WarningCapture* outer_;
};

// Writes doc into a new buffer. MuPDF style: it fails with fz_throw, so call it inside fz_try.
fz_buffer* write_document_to_buffer(fz_context* ctx, pdf_document* doc, const pdf_write_options& options);

// Copies a buffer's bytes out and drops the buffer; null gives no bytes.
QByteArray take_buffer(fz_context* ctx, fz_buffer* buffer);

}  // namespace tallimar::pdf
