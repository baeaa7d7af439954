// Tables as .xlsx workbooks (the comment matrix among them), written with libxlsxwriter.
#include <dlfcn.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "base/error.h"
#include "reports/comment_matrix.h"
#include "reports/comment_notes.h"
#include "reports/table_workbook.h"

namespace tallimar {

namespace {

constexpr char matrix_sheet_name[] = "Comment matrix";
// Widths in characters: a column is as wide as its longest line, within these bounds; longer
// texts wrap inside it.
constexpr double min_width = 8;
constexpr double max_width = 60;
// The most a cell of a workbook can hold, in UTF-8 bytes as the library counts them.
constexpr qsizetype max_cell_bytes = 32767;
// Text wraps this many characters inside its column's width: the room the widths above leave
// beside a column's longest line.
constexpr double wrap_margin = 2;
// A line of the workbook's default font (Calibri 11) takes the default row height, 15 points; a
// row can be no higher than 409 points.
constexpr double text_line_height = LXW_DEF_ROW_HEIGHT;
constexpr double max_row_height = 409;
// The key column is for the import, not for the reader: narrow, its text cut off at the column's
// edge rather than wrapped into tall rows.
constexpr double key_width = 6;
// Office shows and keeps document properties of up to 255 characters.
constexpr qsizetype max_property_length = 255;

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

// East Asian wide and full-width characters (and pictographs) take about two character widths.
double character_width(char32_t c) {
    const bool wide =
        (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// A row as high as the most wrapped lines of its cells at the columns' widths; the cell in column
// unwrapped does not wrap.
double row_height(const QStringList& cells, const std::vector<double>& widths, int unwrapped) {
    int lines = 1;
    for (int c = 0; c < cells.size() && size_t(c) < widths.size(); ++c)
        if (c != unwrapped)
            lines = std::max(lines, wrapped_line_count(cells[c], widths[size_t(c)] - wrap_margin));
    return std::min(lines * text_line_height, max_row_height);
}

// A property's text, safe for the XML it goes into and short enough for every reader; empty when
// there is nothing to say.
QByteArray property_text(const QString& text) {
    QString safe = xml_safe_text(text).trimmed();
    if (safe.size() > max_property_length) {
        safe.truncate(max_property_length);
        if (safe.back().isHighSurrogate()) safe.chop(1);
    }
    return safe.toUtf8();
}

// The library's functions this file calls.
#define TALLIMAR_XLSX_FUNCTIONS(F) \
    F(workbook_new_opt)            \
    F(workbook_add_worksheet)      \
    F(workbook_add_format)         \
    F(workbook_close)              \
    F(format_set_bold)             \
    F(format_set_align)            \
    F(format_set_text_wrap)        \
    F(worksheet_write_string)      \
    F(worksheet_write_number)      \
    F(worksheet_set_column)        \
    F(worksheet_set_row)           \
    F(workbook_set_properties)     \
    F(worksheet_freeze_panes)      \
    F(worksheet_autofilter)        \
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
        throw Error(std::string("Cannot load the workbook library " TALLIMAR_XLSXWRITER_FILE ": ") +
                    dlerror());
    XlsxLibrary library;
#define TALLIMAR_XLSX_RESOLVE(name)                                                \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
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

int wrapped_line_count(const QString& text, double width) {
    width = std::max(width, 1.0);
    int count = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        // Words fill a line as long as they fit; a word longer than a whole line is broken.
        ++count;
        double used = 0;
        for (const QStringView word : line.split(u' ')) {
            double length = 0;
            for (const char32_t c : word.toUcs4()) length += character_width(c);
            if (used > 0 && used + 1 + length > width) {
                ++count;
                used = 0;
            } else if (used > 0) {
                used += 1;
            }
            while (used + length > width) {
                length -= width - used;
                ++count;
                used = 0;
            }
            used += length;
        }
    }
    return count;
}

QByteArray matrix_workbook(const CommentMatrix& matrix, Audience audience, const ProjectInfo& project) {
    WorkbookTable table;
    table.sheet_name = QString::fromLatin1(matrix_sheet_name);
    table.header = matrix_header(audience, matrix.round);
    table.number_column = int(table.header.indexOf(QLatin1String("Page")));
    table.narrow_column = int(table.header.indexOf(QLatin1String(matrix_key_title)));
    table.rows.reserve(matrix.rows.size());
    for (const MatrixRow& row : matrix.rows) table.rows.push_back(matrix_cells(row, audience, matrix.round));
    return table_workbook(table, project);
}

QByteArray table_workbook(const WorkbookTable& table, const ProjectInfo& project) {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Error("Cannot create a temporary folder for the workbook: " +
                    folder.errorString().toStdString());
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath("matrix.xlsx"));
    QByteArray temporary = QFile::encodeName(folder.path());

    // The document properties: the texts stay alive until the workbook is closed.
    const QByteArray title = property_text(project.field(key_project_name));
    const QByteArray subject = property_text(project.field(key_internal_ref));
    const QByteArray author = property_text(project.field(key_reviewed_by));
    const QString date = project.field(key_date).trimmed();
    const QByteArray comments = property_text(
        date.isEmpty() ? QString() : QString::fromLatin1(key_date) + QStringLiteral(": ") + date);
    const auto or_null = [](const QByteArray& text) {
        return text.isEmpty() ? nullptr : const_cast<char*>(text.constData());
    };
    lxw_doc_properties properties{};
    properties.title = or_null(title);
    properties.subject = or_null(subject);
    properties.author = or_null(author);
    properties.comments = or_null(comments);

    const XlsxLibrary& lib = xlsx();
    lxw_workbook_options options{};
    options.tmpdir = temporary.data();
    lxw_workbook* workbook = lib.workbook_new_opt(path.constData(), &options);
    if (!workbook) throw Error("Cannot start the workbook");
    // From here on the workbook is closed on every path, which also frees it.
    lxw_error closed = LXW_NO_ERROR;
    try {
        check(lib.workbook_set_properties(workbook, &properties), "properties");

        const QByteArray sheet_name = table.sheet_name.toUtf8();
        lxw_worksheet* sheet = lib.workbook_add_worksheet(workbook, sheet_name.constData());
        if (!sheet) throw Error("Cannot add the sheet to the workbook");
        lxw_format* bold = lib.workbook_add_format(workbook);
        lib.format_set_bold(bold);
        lib.format_set_align(bold, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* wrapped = lib.workbook_add_format(workbook);
        lib.format_set_text_wrap(wrapped);
        lib.format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* unwrapped = lib.workbook_add_format(workbook);
        lib.format_set_align(unwrapped, LXW_ALIGN_VERTICAL_TOP);

        const QStringList& header = table.header;
        const int key_column = table.narrow_column;
        std::vector<double> widths(size_t(header.size()), min_width);
        for (int c = 0; c < header.size(); ++c) {
            check(lib.worksheet_write_string(sheet, 0, lxw_col_t(c), cell_text(header[c]).constData(), bold),
                  "header");
            widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(header[c]) + 2);
        }
        lxw_row_t r = 1;
        for (const QStringList& cells : table.rows) {
            // A cell beyond the header has no column to stand in.
            for (int c = 0; c < cells.size() && c < header.size(); ++c) {
                bool whole = false;
                const int number = c == table.number_column ? cells[c].toInt(&whole) : 0;
                // Every cell is text, never a formula; a number column's cells sort as numbers.
                if (whole)
                    check(lib.worksheet_write_number(sheet, r, lxw_col_t(c), number, wrapped), "number");
                else if (!cells[c].isEmpty())
                    check(lib.worksheet_write_string(sheet, r, lxw_col_t(c), cell_text(cells[c]).constData(),
                                                     c == key_column ? unwrapped : wrapped),
                          "cell");
                widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(cells[c]) + 2);
            }
            ++r;
        }
        for (double& width : widths) width = std::min(width, max_width);
        if (key_column >= 0) widths[size_t(key_column)] = key_width;
        for (size_t c = 0; c < widths.size(); ++c)
            check(lib.worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c],
                                           int(c) == key_column ? unwrapped : wrapped),
                  "column");
        // A spreadsheet program does not fit rows to their wrapped text when it opens a file: each
        // row is given the height its text takes at the widths written, so every cell shows whole.
        for (size_t i = 0; i < table.rows.size(); ++i)
            check(lib.worksheet_set_row(sheet, lxw_row_t(i + 1),
                                        row_height(table.rows[i], widths, key_column), nullptr),
                  "row");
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
