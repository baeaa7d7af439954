// The comment matrix as an .xlsx workbook, written with libxlsxwriter.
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

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw Error(std::string("Cannot write the workbook (") + what + "): " + lxw_strerror(error));
}

}  // namespace

QByteArray matrix_workbook(const CommentMatrix& matrix, Audience audience) {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Error("Cannot create a temporary folder for the workbook: " +
                    folder.errorString().toStdString());
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath("matrix.xlsx"));
    QByteArray temporary = QFile::encodeName(folder.path());

    lxw_workbook_options options{};
    options.tmpdir = temporary.data();
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) throw Error("Cannot start the workbook");
    // From here on the workbook is closed on every path, which also frees it.
    lxw_error closed = LXW_NO_ERROR;
    try {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheet_name);
        if (!sheet) throw Error("Cannot add the sheet to the workbook");
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        format_set_align(bold, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* wrapped = workbook_add_format(workbook);
        format_set_text_wrap(wrapped);
        format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);

        const QStringList header = matrix_header(audience);
        std::vector<double> widths(size_t(header.size()), min_width);
        for (int c = 0; c < header.size(); ++c) {
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), cell_text(header[c]).constData(), bold),
                  "header");
            widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(header[c]) + 2);
        }
        lxw_row_t r = 1;
        for (const MatrixRow& row : matrix.rows) {
            const QStringList cells = matrix_cells(row, audience);
            for (int c = 0; c < cells.size(); ++c) {
                // The page is a number (it sorts as one); every other cell is text, never a formula.
                if (header[c] == QLatin1String("Page"))
                    check(worksheet_write_number(sheet, r, lxw_col_t(c), row.page, wrapped), "page");
                else if (!cells[c].isEmpty())
                    check(worksheet_write_string(sheet, r, lxw_col_t(c), cell_text(cells[c]).constData(),
                                                 wrapped),
                          "cell");
                widths[size_t(c)] = std::max(widths[size_t(c)], longest_line(cells[c]) + 2);
            }
            ++r;
        }
        for (size_t c = 0; c < widths.size(); ++c)
            check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c], max_width),
                                       wrapped),
                  "column");
        worksheet_freeze_panes(sheet, 1, 0);
        check(worksheet_autofilter(sheet, 0, 0, r - 1, lxw_col_t(header.size() - 1)), "filter");
    } catch (...) {
        workbook_close(workbook);
        throw;
    }
    closed = workbook_close(workbook);
    check(closed, "saving");

    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read the workbook back: " + file.errorString().toStdString());
    return file.readAll();
}

}  // namespace tallimar
