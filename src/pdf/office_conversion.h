#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/error.h"

namespace tallimar::pdf {

// Word, OpenDocument, RTF and text files are reviewed through a PDF of their pages that LibreOffice
// makes in headless mode. The PDF is kept in the cache folder under the source's content, so an
// unchanged file opens again without a conversion and a changed one is converted anew.

// Whether the file is one of the kinds that open converted: ".docx", ".doc", ".odt", ".rtf" or
// ".txt", in any case.
bool is_converted_document(const QString& path);
// The extensions of those kinds, lower case, without the dot.
const QStringList& converted_document_extensions();

// The Debian package whose LibreOffice converts the documents; named to the user when it is missing.
inline constexpr char office_package[] = "libreoffice-writer-nogui";

struct OfficeConversion {
    // LibreOffice's "soffice"; when empty, the one on the search path.
    QString program;
    // Where converted PDFs, LibreOffice's own profile and the conversions' private folders live.
    QString cache_folder;
    // How long one conversion may run before it is ended.
    int time_limit_ms = 180'000;
    // The largest source file that is converted.
    qint64 max_source_bytes = qint64(256) << 20;
};

// The cache folder of conversions within the application's cache folder.
QString default_conversion_cache_folder();

// Why a document could not be converted. what() is the sentence for the user: it names the file and
// says what to do.
class ConversionError : public Error {
public:
    enum class Kind { Missing, Unreadable, TooLarge, Failed, TooLong, Cancelled };
    ConversionError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The text of a text file as it is shown: valid UTF-8 (a leading byte-order mark dropped) as it
// reads, anything else as Windows-1252; line ends made "\n".
QString decode_text_file(const QByteArray& bytes);

// The path of the PDF of source in the cache, converted now when the cache holds none for the
// file's present content. cancelled is asked while LibreOffice runs; when it says yes, LibreOffice is
// ended and Kind::Cancelled thrown. Throws ConversionError; writes nothing beside the source.
QString converted_pdf(const QString& source, const OfficeConversion& settings,
                      const std::function<bool()>& cancelled = {});

// The PDF of source kept in the cache for its present content, or empty: no conversion runs.
QString cached_converted_pdf(const QString& source, const OfficeConversion& settings);

}  // namespace tallimar::pdf
