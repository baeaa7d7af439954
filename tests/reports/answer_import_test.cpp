/*
 * Tests that a comment matrix a customer sends back, as workbook or CSV, is read into answers and
 * skipped rows, and that match_answers puts those answers on the right points of a comment store.
 * Helpers above the class turn plain grids into CSV text or zip archives and turn results back
 * into lines of text, so that a test compares lists of strings. The usual path is grid, bytes, a
 * file in the temporary folder, read_matrix_answers, then the comparison. Slots ending in _data
 * fill a table, and Qt Test runs the slot of the same name once for each of its rows.
 */
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

#include "base/error.h"
#include "files/checked_file.h"
#include "reports/answer_import.h"
#include "reports/answer_limits.h"
#include "reports/answer_matching.h"
#include "reports/comment_matrix.h"
#include "review/comment_file.h"
#include "review/document_points.h"
#include "review/review_session.h"

using namespace tallimar;

// QTest::addColumn and QFETCH carry their values in a QVariant, which knows these optional types
// only once they are declared. The macro has to stand at global scope and before the first use of
// the type as a column.
Q_DECLARE_METATYPE(std::optional<tallimar::PointStatus>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Grid = QList<QStringList>;
using Parts = QList<QPair<QString, QByteArray>>;

// Gives a new path on every call: the counter is raised before use, so the first is archive-1.zip,
// and an archive being packed never overwrites one being unpacked. The folder is static, so it
// lasts until the program ends and is deleted with its files then.
QString scratch_path() {
    static QTemporaryDir folder;
    static int count = 0;
    return QDir(folder.path()).filePath(QString("archive-%1.zip").arg(++count));
}

// Packs parts into a zip archive; level 0 stores them unpacked.
QByteArray zip_parts(const Parts& parts, int level = Z_DEFAULT_COMPRESSION) {
    // minizip is used here on named files, so the archive is built on disk and read back into
    // memory. If the file cannot be created or read back the result is an empty array, which a
    // test notices only when it uses the bytes.
    const QString path = scratch_path();
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) return {};
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        // Method and level have to agree: level 0 goes with method 0, plain storing, and every
        // other level, the default of -1 included, with deflate. The zeroed info leaves the entry
        // without a time, and the final 1 asks for zip64 size fields.
        zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              level == 0 ? 0 : Z_DEFLATED, level, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's central directory, without which nothing can open it, so the
    // file may be read back only after this call.
    zipClose(zip, nullptr);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reverse of zip_parts: returns names and unpacked bytes in the order the archive lists them,
// which customer_workbook keeps when it packs them again. An archive that cannot be written to
// disk or opened gives an empty list.
Parts unzip_parts(const QByteArray& archive) {
    const QString path = scratch_path();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size()) return {};
    // minizip opens the same path by itself below, so the bytes still in QFile's buffer have to
    // reach the disk first.
    file.close();
    Parts parts;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) return parts;
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[512];
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray bytes;
        char buffer[65536];
        unzOpenCurrentFile(zip);
        // unzReadCurrentFile returns the number of bytes it gave, 0 at the end of the entry and a
        // negative number on an error, so the loop ends in both cases. A part larger than the
        // buffer comes in several pieces of up to 65536 bytes.
        for (int got; (got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
        unzCloseCurrentFile(zip);
        parts.append({QString::fromUtf8(name), bytes});
    }
    unzClose(zip);
    return parts;
}

// Returns the first part of that exact name. A name not in the list gives an empty array, the same
// as a part that is there but empty.
QByteArray part(const Parts& parts, const QString& name) {
    for (const auto& [n, bytes] : parts)
        if (n == name) return bytes;
    return {};
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Turns a column counted from 0 into its spreadsheet letters. There is no digit for zero in this
// numbering, hence the - 1 in both places. Column 27 becomes 28; 27 % 26 is 1, so B; 27 / 26
// leaves 1, which gives A in front and so "AB". Column 25 gives "Z" and column 26 "AA".
QString column_letters(int column) {
    QString letters;
    for (++column; column > 0; column = (column - 1) / 26) letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

// The grid of the workbook the matrix export wrote, read plainly: Tallimar writes its texts as
// shared strings and the page as a number.
Grid tallimar_grid(const Parts& parts) {
    QStringList strings;
    QXmlStreamReader shared(part(parts, "xl/sharedStrings.xml"));
    // Cells refer to shared strings by their position, so the list must have one entry for each
    // string. Collecting every t element does that as long as each string is a single t; a rich
    // text of several runs would shift all the numbers after it.
    while (!shared.atEnd())
        if (shared.readNextStartElement() && shared.name() == u"t") strings << shared.readElementText();
    Grid grid;
    QXmlStreamReader sheet(part(parts, "xl/worksheets/sheet1.xml"));
    while (!sheet.atEnd()) {
        // readNextStartElement also returns false when it meets an end tag, so a false result only
        // means going on; the loop itself stops at the end of the document or at an XML error.
        if (!sheet.readNextStartElement()) continue;
        if (sheet.name() == u"row") grid << QStringList();
        if (sheet.name() != u"c") continue;
        const QString reference = sheet.attributes().value("r").toString();
        // Takes the first letter of the reference alone, so "C7" is column 2. This holds for a
        // sheet whose columns stay within A to Z.
        const int column = reference.at(0).unicode() - 'A';
        const bool is_shared = sheet.attributes().value("t") == u"s";
        QString value;
        // Walks the children of the cell up to its end tag. Anything that is not the value has to
        // be skipped whole, or its end tag would be taken for the cell's and the value after it be
        // lost.
        while (sheet.readNextStartElement())
            if (sheet.name() == u"v")
                value = sheet.readElementText();
            else
                sheet.skipCurrentElement();
        while (grid.last().size() <= column) grid.last() << QString();
        // Empty cells may be left out of a sheet, so the row was first filled up to this column:
        // with only A present, a cell in D makes it grow from one entry to four. For a shared
        // string the value is an index into the list; value() gives an empty string for an index
        // outside it.
        grid.last()[column] = is_shared ? strings.value(value.toInt()) : value;
    }
    // Cells left out at the end of a row are filled up to the width of the header, so that the
    // grid can equal sent_grid and customer_changes can index every column of every row.
    for (QStringList& row : grid)
        while (row.size() < grid.first().size()) row << QString();
    return grid;
}

// How the customer's spreadsheet stores a cell's text: most as shared strings, some as what other
// programs write (inline strings, rich text, a formula's result, a number).
QString cell_xml(const QString& reference, const QString& text, QStringList& shared) {
    // A shared text is appended first and the cell then names it by size() - 1, so the order of
    // calls fixes the numbering. Equal texts are not merged: each shared cell gets an entry of its
    // own.
    const QString r = QStringLiteral(" r=\"%1\"").arg(reference);
    // The text is spread over two runs, and the reader has to join them to "Agreed, see rev. B",
    // keeping the blank at the end of the first. The phonetic guide has a t element too, which
    // must not end up in the text.
    if (text == "Agreed, see rev. B") {  // rich text with a phonetic guide, shared
        shared << "<r><t xml:space=\"preserve\">Agreed, </t></r><r><rPr><b/></rPr><t>see rev. B</t></r>"
                  "<rPh sb=\"0\" eb=\"1\"><t>ignored guide</t></rPh><phoneticPr fontId=\"1\"/>";
        return QStringLiteral("<c%1 t=\"s\"><v>%2</v></c>").arg(r).arg(shared.size() - 1);
    }
    if (text == "Pump data follows")  // rich text, inline
        return QStringLiteral(
                   "<c%1 t=\"inlineStr\"><is><r><t xml:space=\"preserve\">Pump data </t></r>"
                   "<r><rPr><i/></rPr><t>follows</t></r></is></c>")
            .arg(r);
    if (text == "CLOSED")  // plain inline
        return QStringLiteral("<c%1 t=\"inlineStr\"><is><t>CLOSED</t></is></c>").arg(r);
    // The formula stands before its stored result, so a reader that takes the first text in the
    // cell would get the formula and not the word "Rejected".
    if (text == "Rejected")  // a formula's result
        return QStringLiteral("<c%1 t=\"str\"><f>\"Rej\"&amp;\"ected\"</f><v>Rejected</v></c>").arg(r);
    // 3.2 has no exact binary form, and written with 17 digits it is 3.2000000000000002. The
    // reader has to bring back "3.2", or the answer would reach no point. "3.10" does not come
    // here and stays a shared string, so its last zero survives.
    if (text == "3.2")  // a point id the spreadsheet took for a number
        return QStringLiteral("<c%1><v>3.2000000000000002</v></c>").arg(r);
    // Texts of digits alone, such as the page, become number cells. This comes after the special
    // texts above and before the shared strings, which take whatever is left.
    if (QRegularExpression("^\\d+$").match(text).hasMatch())
        return QStringLiteral("<c%1 t=\"n\"><v>%2</v></c>").arg(r, text);
    // The entry is put into the XML as it stands, so the text is escaped here; the rich text above
    // brings its own markup and must not be.
    shared << QStringLiteral("<t xml:space=\"preserve\">%1</t>").arg(escaped(text));
    return QStringLiteral("<c%1 t=\"s\"><v>%2</v></c>").arg(r).arg(shared.size() - 1);
}

// The customer's grid as the sheet and shared strings of a workbook; empty cells are left out, as
// spreadsheets do, and the third column is hidden.
QPair<QByteArray, QByteArray> customer_sheet(const Grid& grid) {
    QStringList shared;
    QString rows;
    for (int r = 0; r < grid.size(); ++r) {
        // A blank row is still written with its number and no cells. The row numbers in the
        // expected answers and skipped rows count it.
        rows += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        // With the empty cells left out, only the reference tells which column a cell belongs to.
        // A reader that counted cells instead would put a reply into the wrong column.
        for (int c = 0; c < grid[r].size(); ++c)
            if (!grid[r][c].isEmpty())
                rows += cell_xml(column_letters(c) + QString::number(r + 1), grid[r][c], shared);
        rows += "</row>";
    }
    const QString sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<cols><col min=\"3\" max=\"3\" width=\"0\" hidden=\"1\" customWidth=\"1\"/></cols>"
        "<sheetData>" +
        rows + "</sheetData></worksheet>";
    // Both counts may be the same number because cell_xml gives each shared cell its own entry, so
    // there are as many references as strings.
    const QString strings = QStringLiteral(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                "main\" count=\"%1\" uniqueCount=\"%1\">")
                                .arg(shared.size()) +
                            "<si>" + shared.join("</si><si>") + "</si></sst>";
    return {sheet.toUtf8(), strings.toUtf8()};
}

// Tallimar's workbook with its sheet and shared strings replaced by the customer's.
QByteArray customer_workbook(const Parts& tallimar, const Grid& grid) {
    const auto [sheet, strings] = customer_sheet(grid);
    Parts parts;
    // The other parts keep their bytes and their order, so the workbook's own description of its
    // sheets and strings goes on fitting the two replaced parts.
    for (const auto& [name, bytes] : tallimar)
        if (name == "xl/worksheets/sheet1.xml")
            parts.append({name, sheet});
        else if (name == "xl/sharedStrings.xml")
            parts.append({name, strings});
        else
            parts.append({name, bytes});
    return zip_parts(parts);
}

// A workbook of one sheet with only the parts a reader needs, for small cases.
QByteArray small_workbook(const QString& sheet_data, const QString& shared = {}, const QString& prolog = {},
                          int level = Z_DEFAULT_COMPRESSION) {
    // Names and ids differ on purpose from those the export's parts have: the sheet is reached by
    // rId7 and a target from the root of the package, the strings by a target relative to xl/. A
    // reader that assumed sheet1.xml or sharedStrings.xml would find nothing. The arguments
    // sheet_data, shared and prolog are raw XML, so broken or hostile markup can be passed in;
    // prolog goes between the XML declaration and the sst element.
    const QString ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    return zip_parts(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"xl/workbook.xml",
          ("<?xml version=\"1.0\"?><workbook " + ns +
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
           "<sheet name=\"Answers\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>")
              .toUtf8()},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId7\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"/xl/worksheets/answers.xml\"/>"
          "<Relationship Id=\"rId8\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"strings.xml\"/></Relationships>"},
         {"xl/worksheets/answers.xml", ("<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" +
                                        sheet_data + "</sheetData></worksheet>")
                                           .toUtf8()},
         {"xl/strings.xml",
          ("<?xml version=\"1.0\"?>" + prolog + "<sst " + ns + ">" + shared + "</sst>").toUtf8()}},
        level);
}

// Keeps the text in the cell itself, so a small workbook needs no shared strings for it. The text
// is escaped here, so callers pass it plain.
QString inline_cell(const QString& reference, const QString& text) {
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
        .arg(reference, text.toHtmlEscaped());
}

// The highest resident memory of this process so far, in MB, as the kernel counts it.
qint64 peak_megabytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The line reads like "VmHWM:   123456 kB". Cutting the six characters of the label, trimming
    // and taking the first word leaves 123456, and the division by 1024 makes it 120. The mark
    // never falls while the process runs, so it covers the tests that ran before as well. Where
    // this file or line does not exist the result is -1, which the caller's upper bound lets pass.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
    return -1;
}

// The message a read with budget throws, or what else happened.
QString refusal_of(const QString& path, ReadBudget& budget) {
    // Handlers are tried in the order they are written, so the two particular errors stand before
    // the general one. Every outcome other than a refusal starts with a bracket and so cannot pass
    // for a message that begins with the file's name.
    try {
        read_matrix_answers(path, budget);
    } catch (const ReadRefused& error) {
        return QString::fromStdString(error.what());
    } catch (const ReadCancelled&) {
        return "(cancelled)";
    } catch (const Error& error) {
        return "(another error) " + QString::fromStdString(error.what());
    }
    return "(no error)";
}

// A CSV record as the matrix export writes it, with the given separator.
QString csv_record(const QStringList& cells, QChar separator) {
    QStringList fields;
    for (QString text : cells) {
        // The guard goes in before the quoting, so the apostrophe ends up inside the quotes. The
        // field =40 m3/h, "x" first becomes '=40 m3/h, "x" and then "'=40 m3/h, ""x""" with a
        // comma as separator. An empty text is tested first, since it has no first character.
        if (!text.isEmpty() && QString("=+-@\t\r").contains(text[0])) text.prepend(u'\'');
        if (text.contains(separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
            text = u'"' + text.replace(u'"', "\"\"") + u'"';
        fields << text;
    }
    return fields.join(separator);
}

// Every record gets a line end, the last one too. An empty row gives an empty line, which still
// counts as a row when the file is read.
QString csv_text(const Grid& grid, QChar separator, const QString& line_end) {
    QString out;
    for (const QStringList& row : grid) out += csv_record(row, separator) + line_end;
    return out;
}

// The page is taken from the number before the dot, so "3.10" is on page 3. The clause and the
// text at the point are fixed filler; document, point and response are what the tests tell rows
// apart by.
MatrixRow matrix_row(const QString& document, const QString& point, const QString& response) {
    MatrixRow row;
    row.document = document;
    row.point = point;
    row.page = point.section(u'.', 0, 0).toInt();
    row.clause = "4 Testing";
    row.text_at_point = "The pump shall deliver 40 m3/h.";
    row.response = response;
    return row;
}

// The matrix sent to the customer: its responses with commas, quotes, a line break and a leading
// "=" that a spreadsheet would run.
CommentMatrix sent_matrix() {
    CommentMatrix matrix;
    // The ids are chosen for their order and their twins. 3.2 and 3.10 sort differently as text
    // and as numbers, and 1.1 occurs in two documents, so a row is known only by document and
    // point together. With the header in row 1, these seven fill rows 2 to 8 of the sent sheet.
    matrix.rows = {matrix_row("spec.pdf", "1.1", "Flange rating, \"PN 16\" or PN 25?"),
                   matrix_row("spec.pdf", "1.2", "Please confirm the material."),
                   matrix_row("spec.pdf", "2.1", "=40 m3/h at which head?"),
                   matrix_row("spec.pdf", "3.2", "Motor size missing."),
                   matrix_row("spec.pdf", "3.10", "Paint system?"),
                   matrix_row("spec.pdf", "4.1", "Test pressure?\nHydrostatic or pneumatic?"),
                   matrix_row("pump.pdf", "1.1", "Seal type?")};
    return matrix;
}

// Puts the fields a test cares about into one line, so that a failed comparison shows them
// readably: "row 2 | spec.pdf | 1.1 | - | Which PN?". The dash stands for an answer without a
// status, which differs from one with status Open. Key and response are not in the line and are
// compared separately.
QString answer_line(const CustomerAnswer& a) {
    return QStringList{a.where, a.document, a.point, a.status ? status_text(*a.status) : "-", a.reply}.join(
        " | ");
}

QStringList answer_lines(const std::vector<CustomerAnswer>& answers) {
    QStringList lines;
    for (const CustomerAnswer& a : answers) lines << answer_line(a);
    return lines;
}

// The matrix as the customer returns it, with the answers and skipped rows the import must find.
struct Returned {
    Grid grid;
    // In the form answer_line gives, in the order of the rows. The skipped rows are whole
    // messages, worded exactly as the reader words them.
    QStringList answers;
    QStringList skipped;
};

// What a customer does to the matrix: a title row and a blank row above the table, the point
// column moved to the front, a "Reply" column added, rows sorted by point (descending), one
// deleted, a blank row left in, a row for a point that does not exist and a note without a point.
Returned customer_changes(const Grid& sent) {
    const QStringList header = sent.first();
    // The list holds old column numbers in their new order: the point first, then the document,
    // then the others as they were. customer_changes and its sort rely on these first two places.
    QList<int> order{int(header.indexOf("Point")), int(header.indexOf("Document"))};
    for (int c = 0; c < header.size(); ++c)
        if (!order.contains(c)) order << c;
    const auto reordered = [&](const QStringList& row) {
        QStringList out;
        for (int c : order) out << row[c];
        return out << QString();  // "Reply"
    };
    QStringList new_header = reordered(header);
    new_header.last() = "Reply";
    // Both places are looked up in the new header, since they are used on reordered rows only. In
    // the sent grid they would point at other columns.
    const int disposition = int(new_header.indexOf("Disposition"));
    const int reply = int(new_header.indexOf("Reply"));

    Grid rows;
    // Rows of the sent grid have the point id in column 1; after reordered() it is in column 0.
    // The loop starts at 1 to leave out the header, and point 1.2 is the row the customer deleted.
    for (qsizetype i = 1; i < sent.size(); ++i)
        if (sent[i][1] != "1.2") rows << reordered(sent[i]);
    // Compares the ids as text, so the order becomes 4.1, 3.2, 3.10, 2.1, 1.1, 1.1. The stable
    // sort keeps the 1.1 of spec.pdf before that of pump.pdf, which the expected lines depend on.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QStringList& a, const QStringList& b) { return a[0] > b[0]; });

    // Disposition and reply are what the customer types; status and expected_reply are what the
    // import must make of them.
    struct Answer {
        QString document, point, disposition, reply, status, expected_reply;
    };
    // "We will check" is no disposition word, so it has to become Clarify, with the words
    // themselves put in front of the reply. The last entry has a reply and no disposition: still
    // an answer, but without a status. Point 4.1 is not listed and so must be skipped.
    const QList<Answer> answers{
        {"spec.pdf", "1.1", "acc.", "Agreed, see rev. B", "Accepted", "Agreed, see rev. B"},
        {"spec.pdf", "2.1", "We will check", "Pump data follows", "Clarify",
         "We will check\nPump data follows"},
        {"spec.pdf", "3.2", "Rejected", "", "Rejected", ""},
        {"spec.pdf", "3.10", "CLOSED", "", "Closed", ""},
        {"pump.pdf", "1.1", "", "-5 °C is fine, \"dry\" seal", "-", "-5 °C is fine, \"dry\" seal"},
    };
    Returned returned;
    returned.grid << QStringList{"Comment resolution, project Harbour crane"} << QStringList{} << new_header;
    for (QStringList row : rows) {
        // Rows count from 1 and this one is not appended yet, hence size() + 1. Title, blank row
        // and header take rows 1 to 3, so 4.1 is row 4, 3.2 row 5 and 3.10 row 6; the blank row
        // after it is 7 and 2.1 is row 8.
        const int number = int(returned.grid.size()) + 1;
        // The id alone would not do, because 1.1 exists in both documents and each has another
        // answer.
        const auto it = std::find_if(answers.begin(), answers.end(), [&](const Answer& a) {
            return a.point == row[0] && a.document == row[1];
        });
        if (it != answers.end()) {
            row[disposition] = it->disposition;
            row[reply] = it->reply;
            returned.answers << QStringList{QString("row %1").arg(number), it->document, it->point,
                                            it->status, it->expected_reply}
                                    .join(" | ");
        } else {
            returned.skipped
                << QString("row %1: no disposition and no reply for point %2").arg(number).arg(row[0]);
        }
        returned.grid << row;
        // The blank row is expected neither among the answers nor among the skipped rows, yet it
        // moves the number of every row after it.
        if (row[0] == "3.10") returned.grid << QStringList(new_header.size(), QString());  // a blank row
    }
    // note is copied while unknown is still all blanks, so the two rows do not share the values
    // set below.
    QStringList unknown(new_header.size(), QString()), note = unknown;
    unknown[0] = "9.9";
    unknown[1] = "spec.pdf";
    unknown[disposition] = "ok";
    returned.grid << unknown;
    // Reading does not check whether a point exists, so 9.9 is expected as an ordinary answer;
    // only match_answers can tell that nothing has that id. The row is appended already, so size()
    // is its number without adding one.
    returned.answers << QString("row %1 | spec.pdf | 9.9 | Accepted | ").arg(returned.grid.size());
    note[1] = "spec.pdf";
    note[reply] = "General: see our letter of 3 May";
    returned.grid << note;
    returned.skipped << QString("row %1: no point id").arg(returned.grid.size());
    return returned;
}

// The grid the export should contain, made from the same header and cell functions for the
// customer's view. Tests compare it with the real workbook and the real CSV before they change it,
// so a change in the export shows up there first.
Grid sent_grid(const CommentMatrix& matrix) {
    Grid grid{matrix_header(Audience::Customer)};
    for (const MatrixRow& row : matrix.rows) grid << matrix_cells(row, Audience::Customer);
    return grid;
}

// Reads without a budget of the test's own and returns the message of the error. When the file is
// read after all, the result is a text that contains none of the expected messages, so the
// caller's check fails and prints it.
QString error_of(const QString& path) {
    try {
        read_matrix_answers(path);
    } catch (const Error& error) {
        return QString::fromStdString(error.what());
    }
    return "(no error)";
}

}  // namespace

// One object runs all the slots, so the folder with the written files lasts for the whole run and
// is deleted with the object. The slots share nothing else in the object; each builds its own
// matrix, file and store, and so none depends on another having run before.
class AnswerImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    // Writes the bytes and returns the path, or an empty path if that fails. A file of the same
    // name is replaced, so the rows of a data table can reuse one name. The file is closed on
    // return, before the caller has it read.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return path;
    }

private slots:
    void disposition_words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<PointStatus>>("status");
        const std::optional<PointStatus> none;
        // Case, blanks around the word, a full stop at its end and doubled blanks inside must not
        // matter: " accepted ", "ACC." and "Not  accepted" are all recognised. Beyond that the
        // whole text has to be a known word, so "accepted with changes" and "acc..x" have no
        // status; a guess from the first word would turn a condition into a plain yes.
        const QList<QPair<QString, std::optional<PointStatus>>> cases{
            {"Accepted", PointStatus::Accepted},
            {" accepted ", PointStatus::Accepted},
            {"ACC.", PointStatus::Accepted},
            {"acc", PointStatus::Accepted},
            {"Accept", PointStatus::Accepted},
            {"agreed", PointStatus::Accepted},
            {"OK", PointStatus::Accepted},
            {"a", PointStatus::Accepted},
            {"A.", PointStatus::Accepted},
            {"Rejected", PointStatus::Rejected},
            {"rej.", PointStatus::Rejected},
            {"Reject", PointStatus::Rejected},
            {"declined", PointStatus::Rejected},
            {"Not  accepted", PointStatus::Rejected},
            {"R", PointStatus::Rejected},
            {"Clarify", PointStatus::Clarify},
            {"clar.", PointStatus::Clarify},
            {"TBC", PointStatus::Clarify},
            {"to be clarified", PointStatus::Clarify},
            {"Question", PointStatus::Clarify},
            {"closed", PointStatus::Closed},
            {"Close", PointStatus::Closed},
            {"Done.", PointStatus::Closed},
            {"resolved", PointStatus::Closed},
            {"Completed", PointStatus::Closed},
            {"OPEN", PointStatus::Open},
            {"pending", PointStatus::Open},
            {"", none},
            {"   ", none},
            {"c", none},
            {"n/a", none},
            {"-", none},
            {"accepted with changes", none},
            {"not", none},
            {"We will check", none},
            {"acc..x", none},
        };
        for (const auto& [text, status] : cases)
            QTest::newRow(qPrintable("'" + text + "'")) << text << status;
    }
    void disposition_words() {
        QFETCH(QString, text);
        QFETCH(std::optional<PointStatus>, status);
        const auto got = disposition_status(text);
        // A failed QCOMPARE leaves the function, so once this line has passed, got holds a value
        // whenever status does and may be dereferenced below. Comparing the words of the statuses
        // makes a failure readable.
        QCOMPARE(got.has_value(), status.has_value());
        if (status) QCOMPARE(status_text(*got), status_text(*status));
    }

    // The workbook the export wrote, sent back untouched: every row is read, none answered.
    void untouched_workbook_has_no_answers() {
        const CommentMatrix matrix = sent_matrix();
        const QString path =
            write("untouched.xlsx", matrix_workbook(matrix, Audience::Customer, ProjectInfo::empty_record()));
        const CustomerAnswers read = read_matrix_answers(path);
        QVERIFY(read.answers.empty());
        QStringList expected;
        // Index 0 is the first row under the header, which is row 1 of the sheet, hence i + 2.
        // Every row must be named in the skipped list: the status and response that Tallimar wrote
        // itself are not taken for the customer's.
        for (size_t i = 0; i < matrix.rows.size(); ++i)
            expected << QString("row %1: no disposition and no reply for point %2")
                            .arg(i + 2)
                            .arg(matrix.rows[i].point);
        QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()), expected);
    }

    void workbook_changed_by_customer() {
        const CommentMatrix matrix = sent_matrix();
        const Parts sent =
            unzip_parts(matrix_workbook(matrix, Audience::Customer, ProjectInfo::empty_record()));
        // The fixture starts from exactly what the export wrote.
        QCOMPARE(tallimar_grid(sent), sent_grid(matrix));
        // The changes start from the grid read out of the export, not from the matrix, and are
        // packed back with the export's other parts. The file therefore differs from the sent one
        // only in its sheet and its strings.
        const Returned returned = customer_changes(tallimar_grid(sent));
        const CustomerAnswers read =
            read_matrix_answers(write("returned.xlsx", customer_workbook(sent, returned.grid)));
        QCOMPARE(answer_lines(read.answers), returned.answers);
        QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()), returned.skipped);
    }

    // The matrix for the next round carries the customer's reply of the round before in its own
    // "Customer reply" column: a row left as it was brings that reply back and nothing else, a reply
    // in a column the customer added replaces it instead of being joined to it, and words written
    // over it are the new reply. Matched against the points, only the rows with news change them.
    void next_round_matrix_changed_by_customer() {
        CommentMatrix matrix;
        matrix.round = Round::Next;
        const auto row = [](const QString& point, const QString& response, PointStatus status,
                            const QString& reply) {
            MatrixRow r = matrix_row("spec.pdf", point, response);
            r.status = status;
            r.customer_reply = reply;
            return r;
        };
        matrix.rows = {row("1.1", "PN 16 offered.", PointStatus::Clarify, "Which PN?"),
                       row("1.2", "Stainless bolts.", PointStatus::Rejected, "Galvanised is enough"),
                       row("2.1", "Motor size?", PointStatus::Open, ""),
                       row("2.2", "Paint system C3.", PointStatus::Clarify, "Old words")};
        const Parts sent =
            unzip_parts(matrix_workbook(matrix, Audience::Customer, ProjectInfo::empty_record()));
        Grid grid = tallimar_grid(sent);
        // Checks the columns the lines below rely on: "Customer reply" holds the old reply, while
        // "Disposition" goes out empty for the customer to fill in. The status has a column of its
        // own and must not come back as a disposition.
        QCOMPARE(grid.first().mid(grid.first().size() - 6),
                 QStringList({"Response", "Status", "Customer reply", "Kind", "Disposition", "Key"}));
        QCOMPARE(grid[1].mid(grid[1].size() - 6),
                 QStringList({"PN 16 offered.", "Clarify", "Which PN?", "Comment", "", ""}));
        const qsizetype our_reply = grid.first().indexOf("Customer reply");
        const qsizetype disposition = grid.first().indexOf("Disposition");
        // Adds an empty cell to every row, the header included, so that last() is the customer's
        // "Reply" column from here on. The two column numbers found above stay right, since the
        // new one comes after them.
        for (QStringList& cells : grid) cells << QString();
        grid[0].last() = "Reply";
        // grid[2] is row 3 of the sheet, point 1.2. It still has "Galvanised is enough" in our
        // column, so the expected reply shows that the added column wins over it. Row 2 is left
        // alone on purpose.
        grid[2][disposition] = "acc.";
        grid[2].last() = "Galvanised after all";
        grid[3][our_reply] = "Use the IE3 motor";
        grid[4][our_reply] = "New words";
        grid[4][disposition] = "closed";
        const CustomerAnswers read =
            read_matrix_answers(write("next_round.xlsx", customer_workbook(sent, grid)));
        QCOMPARE(answer_lines(read.answers),
                 (QStringList{"row 2 | spec.pdf | 1.1 | - | Which PN?",
                              "row 3 | spec.pdf | 1.2 | Accepted | Galvanised after all",
                              "row 4 | spec.pdf | 2.1 | - | Use the IE3 motor",
                              "row 5 | spec.pdf | 2.2 | Closed | New words"}));

        // The store gets the same points as the matrix. Its pages are keyed by numbers from 0, so
        // point 2.1 on page 2 goes under "1". A point without an earlier reply gets no
        // customer_reply entry at all.
        CommentStore store = CommentStore::with_empty_pages(2);
        for (const MatrixRow& r : matrix.rows) {
            Json record{{"internal", ""},
                        {"response", r.response.toStdString()},
                        {"norm_x", 0.5},
                        {"norm_y", 0.5},
                        {"status", status_text(r.status).toStdString()}};
            if (!r.customer_reply.isEmpty()) record["customer_reply"] = r.customer_reply.toStdString();
            store.json()[std::to_string(r.page - 1)][r.point.toStdString()] = record;
        }
        // Row 2 was read as an answer, but its reply is the one the point already has and it
        // brings no status, so 1.1 must not appear here. Point 2.1 got words and no disposition,
        // and keeps the status Open.
        QStringList changed;
        for (const AnswerMatch::Row& change :
             match_answers(read, store, 2, "spec.pdf", QDate(2026, 3, 1)).rows)
            changed << change.point + ": " + status_text(change.new_status) + ", " + change.new_reply;
        QCOMPARE(changed, QStringList({"1.2: Accepted, Galvanised after all", "2.1: Open, Use the IE3 motor",
                                       "2.2: Closed, New words"}));
    }

    void csv_changed_by_customer_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("line_end");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<bool>("windows_1252");
        QTest::newRow("comma, CRLF") << ","
                                     << "\r\n"
                                     << false << false;
        QTest::newRow("comma, LF, BOM") << ","
                                        << "\n"
                                        << true << false;
        QTest::newRow("semicolon, CRLF, BOM") << ";"
                                              << "\r\n"
                                              << true << false;
        // This file has no byte order mark and is not UTF-8, so the reader has to find the
        // encoding from the bytes themselves.
        QTest::newRow("semicolon, Windows-1252") << ";"
                                                 << "\r\n"
                                                 << false << true;
    }
    void csv_changed_by_customer() {
        QFETCH(QString, separator);
        QFETCH(QString, line_end);
        QFETCH(bool, bom);
        QFETCH(bool, windows_1252);
        const CommentMatrix matrix = sent_matrix();
        // The fixture's writer writes what the export writes.
        QCOMPARE(csv_text(sent_grid(matrix), u',', "\r\n").toUtf8(), matrix_csv(matrix, Audience::Customer));
        // The same changes as in the workbook test, so both formats are held to the same answers,
        // skipped rows and row numbers.
        const Returned returned = customer_changes(sent_grid(matrix));
        const QString text = csv_text(returned.grid, separator[0], line_end);
        // toLatin1 serves for Windows-1252 here because the degree sign in the pump.pdf reply is
        // the byte B0 in both. That byte alone between ASCII characters is not valid UTF-8, which
        // gives the reader something to tell the encodings apart by.
        QByteArray bytes = windows_1252 ? text.toLatin1() : text.toUtf8();
        // The mark is three raw bytes, so it is put in front after the encoding and not into the
        // text.
        if (bom) bytes.prepend("\xEF\xBB\xBF");
        const CustomerAnswers read = read_matrix_answers(write("returned.csv", bytes));
        QCOMPARE(answer_lines(read.answers), returned.answers);
        QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()), returned.skipped);
    }

    // The key and the response of every row come back with its answer, from the workbook and from
    // the CSV: a response that the CSV guarded against running as a formula, or spread over lines,
    // as it was; a sorted sheet keeps each key on its row.
    void key_and_response_come_back_data() {
        QTest::addColumn<bool>("workbook");
        QTest::newRow("workbook") << true;
        QTest::newRow("CSV") << false;
    }
    void key_and_response_come_back() {
        QFETCH(bool, workbook);
        CommentMatrix matrix = sent_matrix();
        // The row's index, padded with zeros to 12 digits, ends the key: row 3 gets
        // ...-000000000003. Each key is therefore different and has the usual length and groups of
        // a UUID.
        for (size_t i = 0; i < matrix.rows.size(); ++i)
            matrix.rows[i].key = QString("5c1e0d2a-7b3f-4a69-9e08-%1").arg(i, 12, 10, QChar('0'));
        Grid grid = workbook ? tallimar_grid(unzip_parts(
                                   matrix_workbook(matrix, Audience::Customer, ProjectInfo::empty_record())))
                             : sent_grid(matrix);
        QCOMPARE(grid.first().last(), QString("Key"));
        const qsizetype disposition = grid.first().indexOf("Disposition");
        // Every row gets a disposition, so each becomes an answer and the counts can be compared.
        // Without it the rows would be skipped and no key would come back.
        for (qsizetype i = 1; i < grid.size(); ++i) grid[i][disposition] = "ok";
        // Turns the rows round under the header, which stays first. Keys that were given out by
        // position instead of read from the row would now land on the wrong points.
        std::reverse(grid.begin() + 1, grid.end());
        const CustomerAnswers read = read_matrix_answers(
            workbook ? write("keys.xlsx",
                             customer_workbook(unzip_parts(matrix_workbook(matrix, Audience::Customer,
                                                                           ProjectInfo::empty_record())),
                                               grid))
                     : write("keys.csv", csv_text(grid, u',', "\r\n").toUtf8()));
        QCOMPARE(read.answers.size(), matrix.rows.size());
        for (size_t i = 0; i < matrix.rows.size(); ++i) {
            // Undoes the reversal: with seven rows, answer 0 belongs to matrix row 6 and answer 6
            // to row 0.
            const MatrixRow& row = matrix.rows[matrix.rows.size() - 1 - i];
            const CustomerAnswer& answer = read.answers[i];
            QCOMPARE(answer.point, row.point);
            QCOMPARE(answer.key, row.key);
            QVERIFY(answer.response.has_value());
            QCOMPARE(*answer.response, row.response);
        }
    }

    // Which point an answer lands on: by its key whatever its id says; else by its id while that
    // point has the response the answer shows; else nowhere, said so.
    void answers_matched_by_key_then_id_and_response_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("response");
        QTest::addColumn<QString>("outcome");
        const std::optional<QString> none;
        // The placeholder stands twice, and one arg call fills both.
        const QString other =
            "point %1: point %1 of spec.pdf has another response now than the one answered "
            "(it may be another point since)";
        // The row names id 4.3, but its key belongs to 4.4. The key decides, even though the
        // response shown is no longer the point's, and the outcome names the old id in brackets.
        QTest::newRow("key, renumbered") << "4.3"
                                         << "k-44" << std::optional<QString>("Old words") << "4.4 (was 4.3)";
        QTest::newRow("key with blanks around") << "4.4"
                                                << " k-44 " << none << "4.4";
        QTest::newRow("no key, same response") << "4.1"
                                               << "" << std::optional<QString>("Plan 53B offered") << "4.1";
        QTest::newRow("no key, other line ends")
            << "4.4"
            << "" << std::optional<QString>("Line one\r\nLine two ") << "4.4";
        QTest::newRow("no key, other response")
            << "4.1"
            << "" << std::optional<QString>("Plan 53A offered") << other.arg("4.1");
        // An empty response is something the row shows and does not equal the point's, so the
        // answer is turned away. The next case has no value at all, as from a table without that
        // column: nothing can be compared, and the id is enough.
        QTest::newRow("no key, empty response") << "4.1"
                                                << "" << std::optional<QString>("") << other.arg("4.1");
        QTest::newRow("no key, no response shown") << "4.1"
                                                   << "" << none << "4.1";
        // A key no point has does not stop the answer. It falls back to the id under the same
        // condition as an answer without a key, so this case lands and the next, with another
        // response, does not.
        QTest::newRow("key of a deleted point, same response")
            << "4.1"
            << "k-gone" << std::optional<QString>("Plan 53B offered") << "4.1";
        QTest::newRow("key of a deleted point, other response")
            << "4.1"
            << "k-gone" << std::optional<QString>("Three coats") << other.arg("4.1");
        // Points 4.2 and 4.3 both carry "k-twice", so the key cannot decide and the id has to. The
        // response "A" fits 4.2; 4.3 has "B", and the same answer sent to it is refused.
        QTest::newRow("key two points have, by id") << "4.2"
                                                    << "k-twice" << std::optional<QString>("A") << "4.2";
        QTest::newRow("key two points have, other response")
            << "4.3"
            << "k-twice" << std::optional<QString>("A") << other.arg("4.3");
        QTest::newRow("no such point")
            << "7.7"
            << "k-gone" << none << "point 7.7: no such point in spec.pdf (deleted since, or never there)";
    }
    void answers_matched_by_key_then_id_and_response() {
        QFETCH(QString, point);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, response);
        QFETCH(QString, outcome);
        CommentStore store = CommentStore::with_empty_pages(4);
        const auto record = [](const char* response, const char* key) {
            return Json{
                {"internal", ""}, {"response", response}, {"norm_x", 0.5}, {"norm_y", 0.5}, {"key", key}};
        };
        // Pages are keyed from 0, so the points of page 4 are under "3". The blanks and line break
        // around "Plan 53B offered" are there to show that they do not count when responses are
        // compared.
        Json& page = store.json()["3"];
        page["4.1"] = record("  Plan 53B offered\n", "k-41");
        page["4.2"] = record("A", "k-twice");
        page["4.3"] = record("B", "k-twice");
        page["4.4"] = record("Line one\nLine two", "k-44");
        CustomerAnswers answers;
        CustomerAnswer answer;
        answer.point = point;
        answer.key = key;
        answer.response = response;
        // The status gives the match something to change, so that a point reached also gives an
        // entry in changes. The document is left empty, and the answer must still be matched
        // against spec.pdf.
        answer.status = PointStatus::Accepted;
        answers.answers.push_back(answer);
        const AnswerMatch match = match_answers(answers, store, 4, "spec.pdf", QDate(2026, 3, 1));
        // Matches and refusals go into one list, which must be exactly the one outcome. An answer
        // reported both ways, or not at all, would fail here.
        QStringList got;
        for (const AnswerMatch::Row& row : match.rows) got << row.point;
        got += match.unmatched;
        QCOMPARE(got, QStringList{outcome});
        // The change has to name the point as it is now: for the outcome "4.4 (was 4.3)" the first
        // word gives 4.4. The page index counts from 0, so page 4 is 3.
        if (!match.changes.empty()) {
            QCOMPARE(match.changes.front().page_index, 3);
            QCOMPARE(match.changes.front().id, outcome.section(' ', 0, 0));
        }
    }

    // Answers written against an earlier revision, imported into "Pump spec Rev B.pdf" after its
    // points were carried over from "Pump spec Rev A.pdf": they reach the carried point by its key,
    // else by the document and id it was carried from; nothing else of another document is taken.
    void answers_to_an_earlier_revision_reach_the_carried_points_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("outcome");
        const QString a = "Pump spec Rev A.pdf";
        QTest::newRow("by the key kept") << a << "2.1"
                                         << "k-seal"
                                         << "3.1 (was 2.1 of Pump spec Rev A.pdf)";
        QTest::newRow("by where it was carried from") << a << "2.2"
                                                      << ""
                                                      << "3.2 (was 2.2 of Pump spec Rev A.pdf)";
        // Document names are compared without regard to case, and blanks around an id do not
        // count. The outcome repeats the document as the customer's file spelled it.
        QTest::newRow("document named in another case") << "pump spec rev a.PDF"
                                                        << " 2.2 "
                                                        << ""
                                                        << "3.2 (was 2.2 of pump spec rev a.PDF)";
        QTest::newRow("a key no point has, by where it was carried from")
            << a << "2.2"
            << "k-lost"
            << "3.2 (was 2.2 of Pump spec Rev A.pdf)";
        // The key alone is enough here: 3.6 was not carried over from anywhere, and neither the
        // document nor the id 7.7 fits it.
        QTest::newRow("a key of this document's own point") << "Other spec.pdf"
                                                            << "7.7"
                                                            << "k-new"
                                                            << "3.6 (was 7.7 of Other spec.pdf)";
        QTest::newRow("a point of the earlier revision not carried here")
            << a << "2.9"
            << ""
            << "point 2.9: of Pump spec Rev A.pdf, and no point of Pump spec Rev B.pdf was carried over "
               "from its point 2.9";
        // Points 3.4 and 3.5 both came from 2.5, and the answer has no key to choose between them.
        // It must be refused with that reason rather than given to the first.
        QTest::newRow("a point carried here twice")
            << a << "2.5"
            << ""
            << "point 2.5: of Pump spec Rev A.pdf, whose point 2.5 was carried over to more than one "
               "point of Pump spec Rev B.pdf";
        QTest::newRow("a document never carried here") << "Other spec.pdf"
                                                       << "2.1"
                                                       << ""
                                                       << "point 2.1: of another document, Other spec.pdf";
        // The old id counts only together with the old document's name. Said of Rev B itself, 2.1
        // is looked up among that document's own points, where there is none.
        QTest::newRow("the earlier id named as this document's")
            << "Pump spec Rev B.pdf"
            << "2.1"
            << ""
            << "point 2.1: no such point in Pump spec Rev B.pdf (deleted since, or never there)";
    }
    void answers_to_an_earlier_revision_reach_the_carried_points() {
        QFETCH(QString, document);
        QFETCH(QString, point);
        QFETCH(QString, key);
        QFETCH(QString, outcome);
        CommentStore store = CommentStore::with_empty_pages(4);
        const auto carried = [](const char* key, const char* previous_id, const char* previous_document) {
            Json record = {{"internal", ""}, {"response", "carried"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
            // An empty string means a point without a key; the entry is then left out of the
            // record instead of being stored empty.
            if (*key) record["key"] = key;
            record["previous_id"] = previous_id;
            record["previous_document"] = previous_document;
            record["carry_state"] = "carried";
            return record;
        };
        Json& page = store.json()["2"];
        page["3.1"] = carried("k-seal", "2.1", "Pump spec Rev A.pdf");
        page["3.2"] = carried("", "2.2", "Pump spec Rev A.pdf");
        page["3.4"] = carried("k-34", "2.5", "Pump spec Rev A.pdf");
        page["3.5"] = carried("k-35", "2.5", "Pump spec Rev A.pdf");
        page["3.6"] =
            Json{{"internal", ""}, {"response", "new"}, {"norm_x", 0.1}, {"norm_y", 0.1}, {"key", "k-new"}};
        CustomerAnswers answers;
        // The members are given by position: document, point, key, response, status, reply, where
        // and the list of cut fields. Several neighbours are texts, so a change of their order
        // would still compile and put the values in the wrong places. With no response given, none
        // is compared.
        answers.answers.push_back({document, point, key, std::nullopt, PointStatus::Accepted, "", "", {}});
        const AnswerMatch match = match_answers(answers, store, 4, "Pump spec Rev B.pdf", QDate(2026, 3, 1));
        QStringList got;
        for (const AnswerMatch::Row& row : match.rows) got << row.point;
        got += match.unmatched;
        QCOMPARE(got, QStringList{outcome});
        if (!match.changes.empty()) {
            QCOMPARE(match.changes.front().page_index, 2);
            QCOMPARE(match.changes.front().id, outcome.section(' ', 0, 0));
        }
    }

    // Two rows that reach one point, one by its key and one by its id: the second is left out.
    void a_point_answered_twice_takes_the_first() {
        CommentStore store = CommentStore::with_empty_pages(1);
        store.json()["0"]["1.2"] =
            Json{{"internal", ""}, {"response", "R"}, {"norm_x", 0.5}, {"norm_y", 0.5}, {"key", "k-12"}};
        CustomerAnswers answers;
        // This row says 1.1, but its key is that of 1.2, the only point there is. The next row
        // reaches the same point by its id with the opposite status, so the expected change shows
        // which of the two was kept. "row 2" and "row 3" are the places the message names.
        answers.answers.push_back({"spec.pdf", "1.1", "k-12", "R", PointStatus::Accepted, "", "row 2", {}});
        answers.answers.push_back({"spec.pdf", "1.2", "", "R", PointStatus::Rejected, "", "row 3", {}});
        const AnswerMatch match = match_answers(answers, store, 1, "spec.pdf", QDate(2026, 3, 1));
        QCOMPARE(match.rows.size(), size_t(1));
        QCOMPARE(match.rows.front().point, QString("1.2 (was 1.1)"));
        QCOMPARE(match.unmatched,
                 QStringList{"row 3, point 1.2: answered already at row 2; this answer is left out"});
    }

    // Windows-1252's own characters in a CSV that is no UTF-8.
    void csv_in_windows_1252() {
        // The bytes 92, 80 and 96 are the apostrophe, the euro sign and the dash in Windows-1252,
        // while Latin-1 has control characters there. The blank after \x96 is needed: a hex escape
        // takes all the hex digits that follow, so the 60 would otherwise become part of it.
        const QByteArray bytes =
            "Document;Point;Disposition;Reply\r\nspec.pdf;1.1;rej.;We\x92ll use \x80 50\x96 60\r\n";
        const CustomerAnswers read = read_matrix_answers(write("w1252.csv", bytes));
        QCOMPARE(answer_lines(read.answers),
                 QStringList{"row 2 | spec.pdf | 1.1 | Rejected | We’ll use € 50– 60"});
    }

    // Each way a workbook can hold the text of a cell.
    void workbook_cells_data() {
        QTest::addColumn<QString>("point_cell");
        QTest::addColumn<QString>("reply_cell");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("reply");
        const QString text_point = "<c r=\"B2\" t=\"inlineStr\"><is><t>3.10</t></is></c>";
        QTest::newRow("shared string") << text_point << "<c r=\"C2\" t=\"s\"><v>1</v></c>"
                                       << "<si><t>x</t></si><si><t>Fine &amp; &lt;done&gt;</t></si>"
                                       << "3.10"
                                       << "Fine & <done>";
        QTest::newRow("shared rich text, guide left out")
            << text_point << "<c r=\"C2\" t=\"s\"><v>0</v></c>"
            << "<si><r><t>ja </t></r><r><rPr><b/></rPr><t>bitte</t></r><rPh sb=\"0\" "
               "eb=\"2\"><t>JA</t></rPh></si>"
            << "3.10"
            << "ja bitte";
        QTest::newRow("inline rich text")
            << text_point
            << "<c r=\"C2\" t=\"inlineStr\"><is><r><t>one </t></r><r><t>two</t></r>"
               "</is></c>"
            << ""
            << "3.10"
            << "one two";
        QTest::newRow("CDATA and line break")
            << text_point << "<c r=\"C2\" t=\"inlineStr\"><is><t><![CDATA[a < b]]>&#10;next</t></is></c>"
            << ""
            << "3.10"
            << "a < b\nnext";
        QTest::newRow("formula result") << text_point << "<c r=\"C2\" t=\"str\"><f>A1</f><v>as said</v></c>"
                                        << ""
                                        << "3.10"
                                        << "as said";
        QTest::newRow("boolean") << text_point << "<c r=\"C2\" t=\"b\"><v>1</v></c>"
                                 << ""
                                 << "3.10"
                                 << "TRUE";
        // The point id has to lose the digits that only the binary form added, and 12.5 in the
        // reply has to stay as it is.
        QTest::newRow("number as point id, long form") << "<c r=\"B2\"><v>3.2000000000000002</v></c>"
                                                       << "<c r=\"C2\" t=\"n\"><v>12.5</v></c>"
                                                       << ""
                                                       << "3.2"
                                                       << "12.5";
        // A number cell cannot keep the last zero, so an id typed as 3.10 is stored as 3.1 and can
        // only be read as 3.1. The reply checks that 1E-3 comes out in plain notation.
        QTest::newRow("number as point id, stored as 3.1 for 3.10") << "<c r=\"B2\" t=\"n\"><v>3.1</v></c>"
                                                                    << "<c r=\"C2\"><v>1E-3</v></c>"
                                                                    << ""
                                                                    << "3.1"
                                                                    << "0.001";
        // The second cell names no column and belongs in the one after B. Read as the first
        // column, its text would replace the document's name.
        QTest::newRow("cell without a reference follows the one before")
            << "<c r=\"B2\"><v>7</v></c>"
            << "<c t=\"inlineStr\"><is><t>next to it</t></is></c>"
            << ""
            << "7"
            << "next to it";
        // The list has one string and the cell asks for number 5. The cell is read as empty, and
        // the row and the rest of the file are still read.
        QTest::newRow("shared index out of range") << text_point << "<c r=\"C2\" t=\"s\"><v>5</v></c>"
                                                   << "<si><t>x</t></si>"
                                                   << "3.10"
                                                   << "";
    }
    void workbook_cells() {
        QFETCH(QString, point_cell);
        QFETCH(QString, reply_cell);
        QFETCH(QString, shared);
        QFETCH(QString, point);
        QFETCH(QString, reply);
        // The header is written "POINT" and "Customer reply" to show that case does not matter and
        // which name counts as a reply column. Every row gets the disposition "open", so it is an
        // answer even where the reply comes out empty.
        const QString header =
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Document</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>POINT</t></is></c><c r=\"C1\" "
            "t=\"inlineStr\"><is><t>Customer "
            "reply</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>Disposition</t></is></c></row>";
        const QString row = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>spec.pdf</t></is></c>" +
                            point_cell + reply_cell +
                            "<c r=\"D2\" t=\"inlineStr\"><is><t>open</t></is></c></row>";
        const CustomerAnswers read =
            read_matrix_answers(write("cells.xlsx", small_workbook(header + row, shared)));
        QCOMPARE(answer_lines(read.answers),
                 QStringList{QString("row 2 | spec.pdf | %1 | Open | %2").arg(point, reply)});
    }

    // Tallimar's own "Response" and "Internal remark" are no reply; several reply columns are joined.
    void reply_columns() {
        // Row 2 joins the two reply columns with a line break. Row 3 has only Tallimar's own texts
        // and is skipped. In row 4 "see note" is no disposition word, so the status is Clarify and
        // the words lead the reply, and "same", written in both columns, appears once. The colon
        // after "Remarks" must not keep that column from being recognised.
        const QByteArray csv =
            "Internal remark,Document,Response,Point,Comments,Disposition,Remarks:\r\n"
            "ours,spec.pdf,our response,1.1,first,,second\r\n"
            "ours,spec.pdf,our response,1.2,,,\r\n"
            "ours,spec.pdf,our response,1.3,same,see note,same\r\n";
        const CustomerAnswers read = read_matrix_answers(write("replies.csv", csv));
        QCOMPARE(answer_lines(read.answers),
                 (QStringList{"row 2 | spec.pdf | 1.1 | - | first\nsecond",
                              "row 4 | spec.pdf | 1.3 | Clarify | see note\nsame"}));
        QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()),
                 QStringList{"row 3: no disposition and no reply for point 1.2"});
    }

    // The header row is looked for in the first 20 rows only.
    void header_row_depth_data() {
        QTest::addColumn<int>("rows_above");
        QTest::addColumn<bool>("found");
        QTest::newRow("header in row 1") << 0 << true;
        QTest::newRow("header in row 20") << 19 << true;
        QTest::newRow("header in row 21") << 20 << false;
    }
    void header_row_depth() {
        QFETCH(int, rows_above);
        QFETCH(bool, found);
        QByteArray csv;
        // Notes and blank lines take turns above the table, so a reader that did not count blank
        // lines would still find the header in the last case. With 19 lines above, the header is
        // row 20 and the answer row 21, which is rows_above + 2.
        for (int i = 0; i < rows_above; ++i) csv += i % 2 ? "\r\n" : "Project notes, page 1\r\n";
        csv += "Point,Document,Disposition\r\n4.2,spec.pdf,a\r\n";
        const QString path = write("depth.csv", csv);
        if (found) {
            const CustomerAnswers read = read_matrix_answers(path);
            QCOMPARE(answer_lines(read.answers),
                     QStringList{QString("row %1 | spec.pdf | 4.2 | Accepted | ").arg(rows_above + 2)});
        } else {
            QVERIFY2(error_of(path).contains("has no \"Document\" and \"Point\" columns"),
                     qPrintable(error_of(path)));
        }
    }

    // The kind of file is told by its content, whatever its name says.
    void kind_told_by_content() {
        // Each file has the other kind's ending: a workbook named .csv here, and a CSV named .xlsx
        // below. Both must give the same answer, the number cell 2 reading like the text 2.
        const QByteArray workbook = small_workbook(
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Document</t></is></c><c r=\"B1\" "
            "t=\"inlineStr\"><is>"
            "<t>Point</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Disposition</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a.pdf</t></is></c><c r=\"B2\"><v>2</v></c>"
            "<c r=\"C2\" t=\"inlineStr\"><is><t>Done</t></is></c></row>");
        QCOMPARE(answer_lines(read_matrix_answers(write("workbook.csv", workbook)).answers),
                 QStringList{"row 2 | a.pdf | 2 | Closed | "});
        QCOMPARE(answer_lines(
                     read_matrix_answers(write("table.xlsx", "Document;Point;Disposition\na.pdf;2;done\n"))
                         .answers),
                 QStringList{"row 2 | a.pdf | 2 | Closed | "});
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString no_matrix = "has no \"Document\" and \"Point\" columns";
        QTest::newRow("CSV of something else")
            << QByteArray("Name,Value\r\nDocument list,Point of contact\r\n") << no_matrix;
        QTest::newRow("empty file") << QByteArray() << no_matrix;
        QTest::newRow("workbook of something else")
            << small_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                              "<si><t>Document</t></si>")
            << no_matrix;
        // The length is given for bytes that are no text. Everything after the first eight is
        // zero, so the kind can be told from the beginning alone.
        QTest::newRow("older binary workbook")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, 0)
            << "older binary format (.xls)";
        // The first four bytes are those of a zip entry and the rest is filler, so the file is
        // taken for a zip archive and must then fail as one, not be read as a CSV.
        QTest::newRow("damaged zip") << QByteArray("PK\x03\x04") + QByteArray(100, 'x')
                                     << "cannot be read as a workbook";
        QTest::newRow("zip without a workbook")
            << zip_parts({{"readme.txt", "hello"}}) << "its part xl/_rels/workbook.xml.rels is missing";
        QTest::newRow("broken XML") << small_workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")
                                    << "is no well-formed XML";
        QTest::newRow("external entity")
            << small_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>&e;</t></si>",
                              "<!DOCTYPE sst [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>")
            << "has a document type declaration";
        // Each name stands for eight of the one before, so d is already 512 times a, and every
        // further level would multiply it by eight again. The expected message is about the
        // declaration itself, as in the case before, so it does not depend on what the entities
        // hold.
        QTest::newRow("entities expanding without bound")
            << small_workbook(
                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>&d;</t></si>",
                   "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>")
            << "has a document type declaration";
    }
    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // All the cases use one file name, the CSV ones too, since the name does not decide the
        // kind. Every message must contain that name besides its reason, so that the user knows
        // which file was refused.
        const QString error = error_of(write("refused.xlsx", bytes));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(error.contains("refused.xlsx"), qPrintable(error));
    }

    // A part that would unpack to more than any matrix holds is not unpacked: stored at full size,
    // or packed a thousandfold.
    void oversized_part_refused_data() {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        // The two cases meet different limits. 65 MB stored is just above the 64 MB a part may
        // have and is not packed at all. 16 MB is well below that size, but a run of blanks packs
        // about a thousandfold, beyond the 500 allowed.
        QTest::newRow("65 MB stored")
            << 65 << 0 << "its part xl/worksheets/sheet1.xml unpacks to more than 64 MB";
        QTest::newRow("16 MB packed like a bomb")
            << 16 << 9 << "its part xl/worksheets/sheet1.xml is packed more than 500 times tighter";
    }
    void oversized_part_refused() {
        QFETCH(int, megabytes);
        QFETCH(int, level);
        QFETCH(QString, message);
        const QByteArray row = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Document</t></is></c></row>";
        QByteArray sheet = "<?xml version=\"1.0\"?><worksheet><sheetData>" + row;
        // Blanks between elements are well-formed XML, so nothing but its size or its packing
        // gives a reason to refuse this sheet.
        sheet += QByteArray(qsizetype(megabytes) * 1024 * 1024, ' ');
        sheet += "</sheetData></worksheet>";
        const QByteArray archive = zip_parts({{"xl/workbook.xml",
                                               "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"S\" "
                                               "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                                              {"xl/_rels/workbook.xml.rels",
                                               "<Relationships><Relationship Id=\"rId1\" "
                                               "Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                               "</Relationships>"},
                                              {"xl/worksheets/sheet1.xml", sheet}},
                                             level);
        const QString error = error_of(write("bomb.xlsx", archive));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A big matrix of real text packs far less tightly than a bomb and reads whole.
    void large_matrix_reads() {
        CommentMatrix matrix;
        for (int i = 0; i < 6000; ++i) {
            // The numbers in the texts change from row to row, so the sheet is not one pattern
            // repeated and packs like real text. The ids run from 1.1 to 60.100, a hundred to a
            // page.
            MatrixRow row = matrix_row(
                "spec.pdf", QString("%1.%2").arg(i / 100 + 1).arg(i % 100 + 1),
                QString("Response %1: flange class and bolt material %2?").arg(i).arg(i * 7919 % 10007));
            row.clause = QString("%1 Clause heading %2").arg(i / 100 + 1).arg(i * 31 % 997);
            matrix.rows.push_back(row);
        }
        const QString path =
            write("large.xlsx", matrix_workbook(matrix, Audience::Customer, ProjectInfo::empty_record()));
        const CustomerAnswers read = read_matrix_answers(path);
        QCOMPARE(read.skipped.size(), matrix.rows.size());
        // The last index is 5999: 5999 / 100 + 1 is 60 and 5999 % 100 + 1 is 100, and below the
        // header it is row 6001. Finding it in the last message shows that the reading went to the
        // end.
        QCOMPARE(read.skipped.back(), QString("row 6001: no disposition and no reply for point 60.100"));
    }

    void texts_beyond_their_limit_are_cut_and_marked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter") << "abc" << 4 << "abc";
        QTest::newRow("at the limit") << "abcd" << 4 << "abcd";
        // The mark gives the length of the whole text, not how much was taken off: of six
        // characters four stay, and the mark says 6. A text exactly at the limit is neither cut
        // nor marked.
        QTest::newRow("longer") << "abcdef" << 4 << "abcd [cut: 6 characters]";
        QTest::newRow("thousands grouped")
            << QString(1040000, u'"') << 2 << "\"\" [cut: 1,040,000 characters]";
        // A character outside the basic plane is two code units: never half of one.
        QTest::newRow("no half character")
            << QString("ab") + QString::fromUcs4(U"\U0001F600") + "cd" << 3 << "ab [cut: 6 characters]";
    }
    void texts_beyond_their_limit_are_cut_and_marked() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        bool cut = false;
        QCOMPARE(capped_text(text, limit, &cut), expected);
        QCOMPARE(cut, text.size() > limit);
    }

    // Point ids and keys longer than any point's are not compared with the points: the row is left
    // out with the reason, its neighbours read as usual.
    void overlong_point_ids_and_keys_are_skipped_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("skipped");
        // The longest texts allowed are made from the limits themselves, but the messages below
        // hold 64, 65, 128 and 129 as written numbers. A change of a limit needs those changed
        // too.
        const QString longest_id = QString(answer_text_limit::point_id, u'1');
        const QString longest_key = QString(answer_text_limit::key, u'k');
        QTest::newRow("longest id and key") << longest_id << longest_key << "";
        QTest::newRow("id one too long")
            << longest_id + "1"
            << "k"
            << "row 3: its point id has 65 characters, more than any point's (64 at most)";
        QTest::newRow("key one too long")
            << "1.1" << longest_key + "k"
            << "row 3: its key has 129 characters, more than any point's (128 at most)";
        QTest::newRow("id of a million characters")
            << QString(1000000, u'9') << ""
            << "row 3: its point id has 1,000,000 characters, more than any point's (64 at most)";
    }
    void overlong_point_ids_and_keys_are_skipped() {
        QFETCH(QString, point);
        QFETCH(QString, key);
        QFETCH(QString, skipped);
        // The row under test is the second of three, so row 3 of the file, with good rows on both
        // sides. That shows that leaving it out neither ends the reading nor disturbs its
        // neighbours.
        const QString csv = "Document,Point,Key,Disposition\nspec.pdf,1.2,k2,ok\nspec.pdf," + point + "," +
                            key + ",rejected\nspec.pdf,1.3,k3,ok\n";
        const CustomerAnswers read = read_matrix_answers(write("long_ids.csv", csv.toUtf8()));
        QStringList points;
        for (const CustomerAnswer& answer : read.answers) points << answer.point;
        if (skipped.isEmpty()) {
            QCOMPARE(points, (QStringList{"1.2", point, "1.3"}));
            // Index 1 is the row in the middle. Its id and its key are exactly at their limits and
            // must come back whole.
            QCOMPARE(read.answers[1].key, key);
            QVERIFY(read.skipped.empty());
        } else {
            QCOMPARE(points, (QStringList{"1.2", "1.3"}));
            QCOMPARE(QStringList(read.skipped.begin(), read.skipped.end()), QStringList{skipped});
        }
    }

    // Sixty replies that are one shared string of 1,040,000 quotes and backslashes: each reply is cut
    // to the longest a cell holds and marked, the points take them, and the comment file written
    // then stays far below what a comment file may be and reads back with every point. Packed, the
    // workbook is a few kilobytes.
    void sixty_replies_of_one_huge_string_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("stored") << 0;
        QTest::newRow("packed") << int(Z_BEST_COMPRESSION);
    }
    void sixty_replies_of_one_huge_string() {
        QFETCH(int, level);
        const int points = 60;
        QString huge;
        huge.reserve(1040000);
        // 520,000 pairs make 1,040,000 characters. Quotes and backslashes each take two characters
        // in JSON, so this is a text that doubles when the comment file is written.
        for (int i = 0; i < 1040000 / 2; ++i) huge += "\"\\";
        QString rows = "<row r=\"1\">" + inline_cell("A1", "Document") + inline_cell("B1", "Point") +
                       inline_cell("C1", "Reply") + "</row>";
        // Rows 2 to 61 hold the points 1.1 to 1.60, hence r - 1 in the id. All of them refer to
        // string 0, so the file holds the long text once while the reading meets it sixty times.
        for (int r = 2; r < points + 2; ++r)
            rows += QString("<row r=\"%1\">").arg(r) + inline_cell(QString("A%1").arg(r), "spec.pdf") +
                    inline_cell(QString("B%1").arg(r), QString("1.%1").arg(r - 1)) +
                    QString("<c r=\"C%1\" t=\"s\"><v>0</v></c></row>").arg(r);
        const QByteArray workbook = small_workbook(rows, "<si><t>" + huge + "</t></si>", {}, level);
        if (level != 0) QVERIFY2(workbook.size() < 16 * 1024, qPrintable(QString::number(workbook.size())));
        const QString path = write("quotes.xlsx", workbook);
        const CustomerAnswers read = read_matrix_answers(path);
        QCOMPARE(read.answers.size(), size_t(points));
        const QString cut_reply = huge.left(answer_text_limit::reply) + " [cut: 1,040,000 characters]";
        for (const CustomerAnswer& answer : read.answers) {
            QCOMPARE(answer.reply, cut_reply);
            // cut names the fields that were shortened. match_answers has to pass it on, as is
            // checked below, so that the user can be told which replies are not whole.
            QCOMPARE(answer.cut, QStringList{"reply"});
        }

        CommentStore store = CommentStore::with_empty_pages(1);
        for (int i = 1; i <= points; ++i)
            store.json()["0"][QString("1.%1").arg(i).toStdString()] =
                Json{{"internal", ""}, {"response", "R"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
        // The match is made while store still holds the points; further down the store is moved
        // into the session and must not be used again.
        const AnswerMatch match = match_answers(read, store, 1, "spec.pdf", QDate(2026, 3, 1));
        QCOMPARE(match.rows.size(), size_t(points));
        QCOMPARE(match.rows.front().cut, QStringList{"reply"});
        ReviewSession session;
        session.replace_store(std::move(store));
        QCOMPARE(session.set_statuses(match.changes, "Import"), points);
        // Without the cut, 60 replies of 1,040,000 characters, doubled by the escapes, would come
        // to about 125 million characters.
        const std::string text = comment_file_text(session.store());
        // Each reply escaped takes twice its characters: some 4 MB in all, not 125.
        QVERIFY2(qint64(text.size()) < read_size_limit / 4, qPrintable(QString::number(text.size())));
        // Reading the file back checks the escapes as well: each reply must be the same as before,
        // with its mark.
        const QString saved = write("quotes.json", QByteArray::fromStdString(text));
        const std::vector<PagePoints> pages = document_points(load_comment_file(saved, 1), 1);
        QCOMPARE(pages.front().points.size(), size_t(points));
        for (const DocumentPoint& point : pages.front().points) QCOMPARE(point.customer_reply, cut_reply);
    }

    // Files made to hold the reading: each is refused with the limit it met, named for the user,
    // and what the reading held stays within the budget.
    void hostile_tables_are_refused_with_their_limit_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("1,500 rows whose point id is a 1 MB string")
            << "long ids"
            << "long ids.xlsx was not read: it would need more than 512 MB to read";
        QTest::newRow("64 MB CSV of empty cells")
            << "empty cells"
            << "empty cells.csv was not read: it has more than 100,000 rows";
        QTest::newRow("CSV of more cells than a matrix has")
            << "many cells"
            << "many cells.csv was not read: it has more than 2,000,000 cells";
        QTest::newRow("workbook of empty rows")
            << "empty rows"
            << "empty rows.xlsx was not read: it has more than 100,000 rows";
    }
    void hostile_tables_are_refused_with_their_limit() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString path;
        if (kind == "long ids") {
            QString rows = "<row r=\"1\">" + inline_cell("A1", "Document") + inline_cell("B1", "Point") +
                           inline_cell("C1", "Disposition") + "</row>";
            // Strings 0, 1 and 2 are the long id, the document and "ok". Rows 2 to 1501 make 1,500
            // rows of 1,000,000 characters each, or 1.5 billion if every row kept its own copy,
            // against a budget of 512 MB. The single arg call fills all the places of the row
            // number.
            for (int r = 2; r < 1502; ++r)
                rows += QString(
                            "<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>1</v></c><c r=\"B%1\" t=\"s\"><v>0</v></c>"
                            "<c r=\"C%1\" t=\"s\"><v>2</v></c></row>")
                            .arg(r);
            const QByteArray workbook =
                small_workbook(rows, "<si><t>" + QString(1000000, u'7') +
                                         "</t></si><si><t>spec.pdf</t></si><si><t>ok</t></si>");
            QVERIFY2(workbook.size() < 64 * 1024, qPrintable(QString::number(workbook.size())));
            path = write(kind + ".xlsx", workbook);
        } else if (kind == "empty cells") {
            // The line is only 64,000,000 bytes divided by its own length away from the full file,
            // so there are far more than 100,000 rows. With fewer than 20 cells in a line, 100,000
            // rows stay below 2,000,000 cells, so the row limit is the one met first.
            const QByteArray line = ",,,,,,,,,,,,,,,\n";
            path = write(kind + ".csv", line.repeated(64000000 / line.size()));
        } else if (kind == "many cells") {
            // Each line has 30 cells, so 70,000 lines make 2,100,000, above the cell limit. The
            // rows stay below 100,000, so this case cannot be refused for their number.
            const QByteArray line = QByteArray("a,").repeated(29) + "a\n";
            path = write(kind + ".csv", "Document,Point\n" + line.repeated(70000));
        } else {
            // One row more than allowed, and none has a cell or a number, so rows have to be
            // counted even when they hold nothing.
            path = write(kind + ".xlsx", small_workbook(QString("<row/>").repeated(100001)));
        }
        QVERIFY(!path.isEmpty());
        // The budget is given the file's name because its messages begin with it, as the expected
        // texts do.
        ReadBudget budget(QFileInfo(path).fileName());
        const QString refusal = refusal_of(path, budget);
        QVERIFY2(refusal.startsWith(message), qPrintable(refusal));
        // The largest of these files has about 64 MB, so each is deleted at once instead of
        // staying until the end of the run.
        QFile::remove(path);
        const qint64 peak = peak_megabytes();
        qInfo("%s: peak memory of the test so far %lld MB", qPrintable(kind), peak);
        // The budget allows 512 MB for the reading; this bound is twice that, since the peak also
        // holds the test's own data and whatever earlier tests used.
        QVERIFY2(peak < 1024, qPrintable(QString::number(peak)));
    }

    // A cancel ends every reading of a table at its next step: the workbook's parts, its rows and
    // cells, a CSV's characters.
    void a_cancel_ends_the_read_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QString rows = "<row r=\"1\">" + inline_cell("A1", "Document") + inline_cell("B1", "Point") +
                             inline_cell("C1", "Disposition") + "</row><row r=\"2\">" +
                             inline_cell("A2", "spec.pdf") + inline_cell("B2", "1.1") +
                             inline_cell("C2", "ok") + "</row>";
        QTest::newRow("workbook") << "cancelled.xlsx" << small_workbook(rows);
        QTest::newRow("CSV") << "cancelled.csv"
                             << QByteArray("Document,Point,Disposition\nspec.pdf,1.1,ok\n");
    }
    void a_cancel_ends_the_read() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = write(name, bytes);
        ExportProgress progress;
        // The first reading uses the same progress before it is cancelled and must find the one
        // answer. That shows the file is good, so the second outcome can only come from the
        // cancel.
        ReadBudget whole(name, &progress);
        QCOMPARE(read_matrix_answers(path, whole).answers.size(), size_t(1));
        progress.cancel();
        ReadBudget cancelled(name, &progress);
        QCOMPARE(refusal_of(path, cancelled), QString("(cancelled)"));
    }
};

// The guiless form creates a QCoreApplication, so the tests run without a display. The class with
// Q_OBJECT is defined in a .cpp file, and the code moc makes for it has to be included after the
// class.
QTEST_GUILESS_MAIN(AnswerImportTest)
#include "answer_import_test.moc"
