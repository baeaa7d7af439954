// The comment matrix as an .xlsx workbook, written with libxlsxwriter.
#include <dlfcn.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "base/error.h"
#include "reports/comment_matrix.h"

namespace tallimar {

namespace {

constexpr char sheet_name[] = "Comment matrix";
// Widths in characters: a column is as wide as its longest line, within these bounds; longer
// texts wrap inside it.
constexpr double min_width = 8;
constexpr double max_width = 60;
// The most a cell of a workbook can hold, in UTF-8 bytes as the library counts them.
constexpr qsizetype max_cell_bytes = 32767;

QByteArray cell_text(const QString& text) {
    QString safe = xml_safe_text(text);
    QByteArray bytes = safe.toUtf8();
    while (bytes.size() > max_cell_bytes) {
        safe.chop(std::max<qsizetype>(1, (bytes.size() - max_cell_bytes) / 4));
        if (!safe.isEmpty() && safe.back().isHighSurrogate()) safe.chop(1);
        bytes = safe.toUtf8();
    }
    return bytes;
}

double longest_line(const QString& text) {
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) longest = std::max(longest, line.size());
    return double(longest);
}

// The library's functions this file calls.
#define TALLIMAR_XLSX_FUNCTIONS(F)                                                                       \
    F(workbook_new_opt)                                                                                 \
    F(workbook_add_worksheet)                                                                           \
    F(workbook_add_format)                                                                              \
    F(workbook_close)                                                                                   \
    F(format_set_bold)                                                                                  \
    F(format_set_align)                                                                                 \
    F(format_set_text_wrap)                                                                             \
    F(worksheet_write_string)                                                                           \
    F(worksheet_write_number)                                                                           \
    F(worksheet_set_column)                                                                             \
    F(worksheet_freeze_panes)                                                                           \
    F(worksheet_autofilter)                                                                             \
    F(lxw_strerror)

// The workbook library, loaded when the first workbook is written rather than when the program
// starts: with the libraries it needs in turn (a cryptography library among them) it would add
// milliseconds to every start, for a command most sessions never use. It stays loaded after.
struct XlsxLibrary {
#define TALLIMAR_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    TALLIMAR_XLSX_FUNCTIONS(TALLIMAR_XLSX_MEMBER)
#undef TALLIMAR_XLSX_MEMBER
};

XlsxLibrary load_xlsx_library() {
    void* handle = dlopen(TALLIMAR_XLSXWRITER_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(std::string("Cannot load the workbook library " TALLIMAR_XLSXWRITER_FILE ": ") + dlerror());
    XlsxLibrary library;
#define TALLIMAR_XLSX_RESOLVE(name)                                                                     \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                      \
    if (!library.name) throw Error("The workbook library " TALLIMAR_XLSXWRITER_FILE " has no " #name);
    TALLIMAR_XLSX_FUNCTIONS(TALLIMAR_XLSX_RESOLVE)
#undef TALLIMAR_XLSX_RESOLVE
    return library;
}

// Loaded on the first call; a failure is thrown to that call, and the next one tries again.
const XlsxLibrary& xlsx() {
    static const XlsxLibrary library = load_xlsx_library();
    return library;
}

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw Error(std::string("Cannot write the workbook (") + what + "): " + xlsx().lxw_strerror(error));
}

}  // namespace

QByteArray matrix_workbook(const CommentMatrix& matrix, Audience audience) {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Error("Cannot create a temporary folder for the workbook: " +
                    folder.errorString().toStdString());
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath("matrix.xlsx"));
    QByteArray temporary = QFile::encodeName(folder.path());

    const XlsxLibrary& lib = xlsx();
    lxw_workbook_options options{};
    options.tmpdir = temporary.data();
    lxw_workbook* workbook = lib.workbook_new_opt(path.constData(), &options);
    if (!workbook) throw Error("Cannot start the workbook");
    // From here on the workbook is closed on every path, which also frees it.
    lxw_error closed = LXW_NO_ERROR;
    try {
        lxw_worksheet* sheet = lib.workbook_add_worksheet(workbook, sheet_name);
        if (!sheet) throw Error("Cannot add the sheet to the workbook");
        lxw_format* bold = lib.workbook_add_format(workbook);
        lib.format_set_bold(bold);
        lib.format_set_align(bold, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* wrapped = lib.workbook_add_format(workbook);
        lib.format_set_text_wrap(wrapped);
        lib.format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);

        const QStringList header = matrix_header(audience);
        std::vector<double> widths(size_t(header.size()), min_width);
        for (int c = 0; c < header.size(); ++c) {
            check(lib.worksheet_write_string(sheet, 0, lxw_col_t(c), cell_text(header[c]).constData(), bold),
                  "header");
            widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(header[c]) + 2);
        }
        lxw_row_t r = 1;
        for (const MatrixRow& row : matrix.rows) {
            const QStringList cells = matrix_cells(row, audience);
            for (int c = 0; c < cells.size(); ++c) {
                // The page is a number (it sorts as one); every other cell is text, never a formula.
                if (header[c] == QLatin1String("Page"))
                    check(lib.worksheet_write_number(sheet, r, lxw_col_t(c), row.page, wrapped), "page");
                else if (!cells[c].isEmpty())
                    check(lib.worksheet_write_string(sheet, r, lxw_col_t(c), cell_text(cells[c]).constData(),
                                                 wrapped),
                          "cell");
                widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(cells[c]) + 2);
            }
            ++r;
        }
        for (size_t c = 0; c < widths.size(); ++c)
            check(lib.worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c], max_width),
                                       wrapped),
                  "column");
        lib.worksheet_freeze_panes(sheet, 1, 0);
        check(lib.worksheet_autofilter(sheet, 0, 0, r - 1, lxw_col_t(header.size() - 1)), "filter");
    } catch (...) {
        lib.workbook_close(workbook);
        throw;
    }
    closed = lib.workbook_close(workbook);
    check(closed, "saving");

    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read the workbook back: " + file.errorString().toStdString());
    return file.readAll();
}

}  // namespace tallimar
