/*
 * Builds small projects of PDFs and JSON comment files in temporary folders, makes the comment
 * matrix from them and compares its rows, its CSV and its workbook with expected tables. The
 * outputs are read back by small independent readers here (a strict CSV parser, and unzip with an
 * XML reader for the workbook), so a writer is not checked against its own code. initTestCase must
 * run first: it makes the project and the layout PDF that the read-back and text lookup tests
 * share. The remaining tests feed single functions by hand, or make a folder of their own for
 * damaged, slow or half-placed documents.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "files/json_text.h"
#include "hostile_pdfs.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "reports/comment_matrix.h"
#include "reports/customer_report.h"
#include "review/comment_file.h"
#include "review/naming.h"
#include "review/point_key.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

using Table = QList<QStringList>;
using Properties = QMap<QString, QString>;

// A failed open marks the running test as failed and returns from this helper, not from the test.
// The file is closed when the function ends, so a reader started afterwards finds all the bytes.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// RFC 4180 read back strictly: records end in CRLF, quoted fields may hold anything with quotes
// doubled. Anything else (a lone quote, a bare line feed between records) is an error.
bool parse_csv(const QString& text, Table* table, QString* error) {
    // Each pass of the loop reads one field starting at i and then looks at what ends it: a comma
    // keeps the record open, CRLF closes it. For example a,"b,c" followed by CRLF gives the record
    // of two fields a and b,c. Records read before an error stay in the table.
    QStringList record;
    QString field;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'"') {
            ++i;
            for (;;) {
                // The comma operator sets the message and returns false in one statement; the
                // returned value is the false on the right.
                if (i >= text.size()) return *error = "unterminated quote", false;
                if (text[i] == u'"') {
                    // Two quotes in a row inside a quoted field stand for one, so both are passed
                    // over and reading goes on within the same field.
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    // A single quote ends the field. i now stands behind it, where nothing but a
                    // comma or CRLF is accepted: "a"b fails at the CRLF check below.
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            // Stops at a comma or at either line end character without taking it. A comma directly
            // before CRLF therefore gives an empty last field: the next pass starts at the
            // carriage return and appends nothing to the field.
            while (i < text.size() && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                if (text[i] == u'"') return *error = "quote inside an unquoted field", false;
                field += text[i++];
            }
        }
        record << field;
        field.clear();
        if (i < text.size() && text[i] == u',') {
            ++i;
            continue;
        }
        // mid() gives a shorter string near the end of the text, so a last record without its CRLF
        // is an error too, as is a bare line feed.
        if (text.mid(i, 2) != QLatin1String("\r\n")) return *error = QString("no CRLF at %1").arg(i), false;
        i += 2;
        *table << record;
        record.clear();
    }
    return true;
}

// Runs the unzip program, which must be on the path; -p sends the member's bytes to standard
// output. Failing to start, taking over 30 seconds or a non-zero exit code all give empty bytes,
// which the XML readers below meet as a document that ends too early.
QByteArray unzip(const QString& archive, const QString& member) {
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return {};
    return unzip.readAllStandardOutput();
}

// Turns the letters of a cell reference into a zero-based column, reading them as base 26 digits
// from A = 1 to Z = 26. A1 gives 0; AB12 gives 1 * 26 + 2 - 1 = 27. The letters must be capitals,
// and a reference without letters gives -1.
int column_of(const QString& reference) {
    int column = 0;
    for (const QChar c : reference) {
        if (!c.isLetter()) break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column - 1;
}

// The first sheet of a workbook as a table of texts, from its XML (shared strings resolved).
Table read_sheet(const QString& workbook) {
    // Cells of text hold an index into this list, so its order must be that of the si elements in
    // the file.
    QStringList shared;
    QXmlStreamReader strings(unzip(workbook, "xl/sharedStrings.xml"));
    while (!strings.atEnd())
        if (strings.readNextStartElement() && strings.name() == u"si") {
            QString text;
            // One shared string may be split into several t elements, one for each run of
            // formatting; their texts are joined until the closing si.
            while (!(strings.isEndElement() && strings.name() == u"si") && !strings.atEnd()) {
                strings.readNext();
                if (strings.isStartElement() && strings.name() == u"t") text += strings.readElementText();
            }
            shared << text;
        }
    Table table;
    QXmlStreamReader sheet(unzip(workbook, "xl/worksheets/sheet1.xml"));
    // A flat walk: readNextStartElement() returns false at an end element, which is simply passed
    // over, and elements such as sheetData are entered rather than skipped, so that the rows and
    // cells inside them are reached.
    while (!sheet.atEnd()) {
        if (!sheet.readNextStartElement()) continue;
        if (sheet.name() == u"row") table << QStringList();
        if (sheet.name() != u"c") continue;
        const int column = column_of(sheet.attributes().value("r").toString());
        const bool is_shared = sheet.attributes().value("t") == u"s";
        QString value;
        // Reads the children of the cell up to its end tag. Anything beside v is skipped whole, so
        // its text cannot be taken for the value.
        while (sheet.readNextStartElement()) {
            if (sheet.name() == u"v")
                value = sheet.readElementText();
            else
                sheet.skipCurrentElement();
        }
        // Cells left empty may be missing from the XML, so the place comes from the reference and
        // not from counting. With A1 followed by C1, the row grows from one entry to three and B1
        // reads as an empty text. A cell always follows its row's start tag, which has added the
        // row.
        QStringList& row = table.last();
        while (row.size() <= column) row << QString();
        // For a shared string v is the index; an index outside the list gives an empty text.
        row[column] = is_shared ? shared.value(value.toInt()) : value;
    }
    return table;
}

// The rows of a sheet that have a height of their own: row number to height in points.
QMap<int, double> row_heights(const QString& workbook) {
    QMap<int, double> heights;
    QXmlStreamReader sheet(unzip(workbook, "xl/worksheets/sheet1.xml"));
    while (!sheet.atEnd())
        if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"row" &&
            sheet.attributes().value("customHeight") == u"1")
            heights[sheet.attributes().value("r").toInt()] = sheet.attributes().value("ht").toDouble();
    // No sheet has a row -1, so a parse error makes the caller's comparison fail instead of
    // passing for a sheet without custom heights.
    return sheet.hasError() ? QMap<int, double>{{-1, 0}} : heights;
}

// The core document properties of a workbook by their element names ("title", "creator" ...);
// a parse error under "error".
Properties core_properties(const QString& workbook) {
    // The root element is passed over and each element below it is read as plain text. XML that is
    // not well formed, for instance through an unescaped ampersand or a control character, ends
    // the loop and shows up as an extra "error" entry that no expected map contains.
    Properties properties;
    QXmlStreamReader core(unzip(workbook, "docProps/core.xml"));
    while (!core.atEnd())
        if (core.readNext() == QXmlStreamReader::StartElement && core.name() != u"coreProperties")
            properties[core.name().toString()] = core.readElementText();
    if (core.hasError()) properties["error"] = core.errorString();
    return properties;
}

// A row with just the texts whose wrapping the row height test is about. The document, point and
// page are short enough for one line, so they do not decide the height.
MatrixRow matrix_row(const QString& point, const QString& internal, const QString& response,
                     const QString& text = {}) {
    MatrixRow row;
    row.document = "spec.pdf";
    row.point = point;
    row.page = 1;
    row.internal = internal;
    row.response = response;
    row.text_at_point = text;
    return row;
}

// Holds what CSV has to quote (a comma, quotes, a line feed) and letters outside ASCII, so that
// both the quoting and the encoding show in the read-back tests.
const QString remark = "Check, \"quoted\" and\nnew line; ÄÖÜ 日本";

// The lines of a page as the matrix sees them.
std::vector<PageLine> page_lines(const QString& path, int page) {
    std::vector<PageLine> lines;
    for (const auto& line : pdf::Document::open(path)->text_lines(page))
        lines.push_back({line.text, line.bounds});
    // A number and its title written apart at one height become a single line here, as "4.2.1" and
    // "Flanges" do in spec.pdf. The two columns of the layout page have to stay separate lines, or
    // the gutter cases of text_at_point would find joined text.
    return join_side_by_side(lines);
}

// The texts of the layout page that initTestCase writes.
const QString caption = "Table 5 Nameplate data";
// The strings below are both written to the page and expected from the lookup, so a change to one
// keeps the two in step. Its place on the page is set in initTestCase.
const QString hydrostatic = "4.2 Hydrostatic test";
const QString held = "4.3 The test pressure shall be held for 30 minutes and every weld inspected.";
const QString leak = "4.4 Leak test";
const QString air = "Leak tests use air at 0.5 bar.";
const QString left_1 = "Left column, first line.";
const QString right_1 = "Right column, first line of it.";
const QString left_2 = "Left column, second line.";
const QString left_3 = "Left column, third line.";
const QString left_4 = "Left column, fourth line.";

}  // namespace

// Qt Test runs initTestCase first and then the other slots in the order of their declaration; a
// slot ending in _data supplies the rows for the slot it is named after. The fields live as long
// as the test object, so the temporary folders stay until all slots have run.
class CommentMatrixTest : public QObject {
    Q_OBJECT

    QTemporaryDir project;
    // Set by make_project; expected() reads the comment files from here.
    QString review;
    // Scratch space outside the project, so that the PDFs and workbooks written here are not
    // listed among the project's documents.
    QTemporaryDir other_files;
    // Path of the two-page PDF for text_at_point: a lone caption on page 0, headings and columns
    // on page 1.
    QString layout;

    // A specification whose pages carry numbered headings and page labels i, 1, 2.
    void make_project() {
        review = QDir(project.path()).filePath(review_folder_name);
        QDir().mkpath(review);
        // "4.2.1" and "Flanges" are two pieces at one height and must come out as one heading. The
        // second page has no heading, so its point takes the last one of the page before. The
        // labels restart at the second page, which is why pages 1, 2 and 3 are printed i, 1 and 2.
        write_text_pdf(project.path(), "spec.pdf",
                       {{{"1 Scope", 72, 72},
                         {"The pump shall deliver 40 m3/h.", 72, 100},
                         {"4.2.1", 72, 200},
                         {"Flanges", 120, 200},
                         {"Flanges to EN 1092-1, PN 16.", 72, 230},
                         {"Table 3 lists 12 sizes.", 72, 260}},
                        {{"Bolts shall be stainless steel.", 72, 300}},
                        {{"5 Testing", 72, 400}, {"Hydrostatic test at 1.5 x PN.", 72, 430}}},
                       "/PageLabels << /Nums [0 << /S /r >> 1 << /S /D >>] >>");
        // A document without readable pages: its row is expected with a page number but without
        // printed page, clause or text, and csv_reads_back expects no warning for it.
        write(QDir(project.path()).filePath("notes.docx"), "not a pdf");
        // Pages in the file out of order: the matrix lists them ascending.
        const auto at = [](double x, double y) { return std::pair{x / 612, (y - 4) / 792}; };
        // Positions are stored as fractions of a page of 612 by 792 points. The 4 taken from y
        // moves the point up from the height a line is written at into its letters: at(100, 230)
        // is 100 / 612 and 226 / 792, on the line written at 230.
        const auto point = [](const QString& internal, const QString& response, std::pair<double, double> p) {
            return Json{{"internal", internal.toStdString()},
                        {"response", response.toStdString()},
                        {"norm_x", p.first},
                        {"norm_y", p.second}};
        };
        // The outer keys are page indexes from 0, the inner ones point numbers, so
        // spec["2"]["3.1"] is point 3.1 on page 3.
        Json spec = Json::object();
        spec["2"]["3.1"] = point("On the heading", "Test witnessed.", at(80, 400));
        // The response starts with an equals sign to show how each format treats it: the CSV puts
        // an apostrophe in front, the workbook keeps the text as it is.
        spec["0"]["1.1"] = point(remark, "=SUM(A1) is not a formula", at(100, 230));
        spec["0"]["1.2"] = point("scope", "Scope agreed.", at(300, 100));
        // A response of blanks counts as none: the team's row has an empty response, and the
        // customer's matrix does not list the point.
        spec["1"]["2.1"] = point("internal only", " ", at(100, 300));
        // Carried over from an earlier revision, where it was the tenth point of page 2.
        spec["0"]["1.2"]["previous_id"] = "2.10";
        spec["0"]["1.2"]["previous_document"] = "spec Rev A.pdf";
        spec["0"]["1.2"]["carry_state"] = "carried";
        // Made by one reviewer and changed by another; one changed by its maker only.
        spec["0"]["1.2"]["created_by"] = "Anna Müller";
        spec["0"]["1.2"]["edited_by"] = "Bert";
        spec["2"]["3.1"]["created_by"] = "Bert";
        spec["2"]["3.1"]["edited_by"] = "Bert";
        // A point of a file written since keys has its own; the others are read without one.
        spec["0"]["1.2"]["key"] = "0b7f6c52-3a1d-4e9b-8f25-6d4c3b2a1908";
        // A deviation; a kind this program does not know reads as a comment, as a point without one.
        spec["2"]["3.1"]["compliance"] = "Deviation";
        spec["0"]["1.2"]["compliance"] = "waiver";
        // A comment file is named after its document without the suffix, followed by _NoRef.json;
        // expected() builds the same name to find the keys.
        write(QDir(review).filePath("spec_NoRef.json"),
              QByteArray::fromStdString(write_json_text(spec, JsonEscaping::KeepNonAscii)));
        Json notes = Json::object();
        notes["0"]["1.1"] = point("docx remark", "Docx response", at(0, 0));
        write(QDir(review).filePath("notes_NoRef.json"),
              QByteArray::fromStdString(write_json_text(notes, JsonEscaping::KeepNonAscii)));
    }

    // The expected rows in the documents' listing order.
    Table expected(Audience audience) {
        // Written without the kind and the key, which are added below: eleven columns, with the
        // empty disposition last. The reviewer is one name if maker and editor are the same, as in
        // 3.1, and both names in 1.2. Point 3.1 sits on a heading, which is then both its clause
        // and its text.
        Table spec{{"spec.pdf", "1.1", "", "1", "i", "4.2.1 Flanges", "Flanges to EN 1092-1, PN 16.", remark,
                    "", "=SUM(A1) is not a formula", ""},
                   {"spec.pdf", "1.2", "2.10", "1", "i", "1 Scope", "The pump shall deliver 40 m3/h.",
                    "scope", "Anna Müller, edited by Bert", "Scope agreed.", ""},
                   {"spec.pdf", "2.1", "", "2", "1", "4.2.1 Flanges", "Bolts shall be stainless steel.",
                    "internal only", "", "", ""},
                   {"spec.pdf", "3.1", "", "3", "2", "5 Testing", "5 Testing", "On the heading", "Bert",
                    "Test witnessed.", ""}};
        Table docx{{"notes.docx", "1.1", "", "1", "", "", "", "docx remark", "", "Docx response", ""}};
        // The order of the documents is taken from the listing itself, since the order of names in
        // a folder can differ between systems. A name other than these two adds no rows.
        Table rows;
        rows << matrix_header(audience);
        for (const QString& name : unsorted_listing(project.path()))
            rows << (name == "spec.pdf" ? spec : name == "notes.docx" ? docx : Table());
        // The last columns: the point's kind before the disposition, and its key, its own or the one
        // the next write of its file gives it.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            // Starts at 1 below because row 0 is the header, which already has its full set of
            // columns.
            const QString document = rows[i][0];
            Json file = load_comment_file(
                            QDir(review).filePath(QFileInfo(document).completeBaseName() + "_NoRef.json"))
                            .json();
            // Fills in the keys in memory only; the file is not written. The comparison holds
            // because the keys given here have to equal those the matrix gives when it reads the
            // same file.
            give_point_keys(file);
            rows[i].insert(rows[i].size() - 1,
                           rows[i][1] == "3.1" && document == "spec.pdf" ? "Deviation" : "Comment");
            // The page column counts from 1 and the file from 0, so page "3" is looked up under
            // "2".
            rows[i] << point_key(file[std::to_string(rows[i][3].toInt() - 1)][rows[i][1].toStdString()]);
        }
        // Point 2.1 has no response for the customer to read. Columns 7 and 8 are the internal
        // remark and the reviewer; the kind and key were added behind them, so these indexes still
        // hold. The header was made for the audience and is left alone.
        if (audience == Audience::Customer) {
            rows.removeIf([](const QStringList& row) { return row[1] == "2.1"; });
            for (qsizetype i = 1; i < rows.size(); ++i) rows[i].remove(7, 2);
        }
        return rows;
    }

private slots:
    void initTestCase() {
        make_project();
        // The coordinates matter to the rows of text_at_point_data: moving a line here changes
        // which points are within its reach.
        layout = write_text_pdf(other_files.path(), "layout.pdf",
                                {{{caption, 72, 72}},
                                 {{hydrostatic, 72, 480},
                                  {held, 72, 504},
                                  {leak, 72, 548},
                                  {air, 72, 564},
                                  {left_1, 72, 620},
                                  {right_1, 330, 620},
                                  {left_2, 72, 636},
                                  {left_3, 72, 652},
                                  {left_4, 72, 668}}});
    }

    // "Previous point" follows "Point" for both audiences; the internal remark only for the team; the
    // point's key last.
    void header_data() {
        QTest::addColumn<Audience>("audience");
        QTest::addColumn<QStringList>("header");
        QTest::newRow("internal") << Audience::Internal << QStringList{"Document",
                                                                       "Point",
                                                                       "Previous point",
                                                                       "Page",
                                                                       "Printed page",
                                                                       "Clause",
                                                                       "Text at the point",
                                                                       "Internal remark",
                                                                       "Reviewer",
                                                                       "Response",
                                                                       "Kind",
                                                                       "Disposition",
                                                                       "Key"};
        QTest::newRow("customer")
            << Audience::Customer
            << QStringList{
                   "Document",          "Point",    "Previous point", "Page",        "Printed page", "Clause",
                   "Text at the point", "Response", "Kind",           "Disposition", "Key"};
    }
    void header() {
        // The header is asked for without a round here; the columns of a later round are checked
        // in next_round_columns.
        QFETCH(Audience, audience);
        QFETCH(QStringList, header);
        QCOMPARE(matrix_header(audience), header);
    }

    // The next round's matrix gives the customer the last reply and our response; the team also
    // gets the whole thread of the rounds, each cell under its title.
    void next_round_columns_data() {
        QTest::addColumn<Audience>("audience");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("team") << Audience::Internal
                              << QStringList{"Response",    "Status", "Customer reply", "Thread", "Kind",
                                             "Disposition", "Key"};
        QTest::newRow("customer") << Audience::Customer
                                  << QStringList{"Response", "Status",      "Customer reply",
                                                 "Kind",     "Disposition", "Key"};
    }
    void next_round_columns() {
        QFETCH(Audience, audience);
        QFETCH(QStringList, tail);
        const QStringList header = matrix_header(audience, Round::Next);
        // Compares just the end of the header, from the response on; the columns before it are
        // covered by header().
        QCOMPARE(header.mid(header.size() - tail.size()), tail);
        MatrixRow row;
        row.response = "ours";
        row.status = PointStatus::Rejected;
        row.customer_reply = "theirs";
        row.thread = "Round 1, customer, 2027-01-04: Rejected. theirs";
        row.key = "k";
        // The cells are matched to the header by position, so a column added to one and not to the
        // other would shift all that follow. The size check comes before any lookup for this
        // reason.
        const QStringList cells = matrix_cells(row, audience, Round::Next);
        QCOMPARE(cells.size(), header.size());
        // Finds a cell through its title. A title missing from the header would give index -1,
        // which at() does not accept, so the thread is asked for just where the team's header has
        // it.
        const auto cell = [&](const char* title) { return cells.at(header.indexOf(title)); };
        QCOMPARE(cell("Customer reply"), QString("theirs"));
        QCOMPARE(cell("Key"), QString("k"));
        if (audience == Audience::Internal) QCOMPARE(cell("Thread"), row.thread);
    }

    void csv_reads_back_data() {
        QTest::addColumn<Audience>("audience");
        QTest::newRow("internal") << Audience::Internal;
        QTest::newRow("customer") << Audience::Customer;
    }
    void csv_reads_back() {
        QFETCH(Audience, audience);
        // Built afresh from the files for each audience; a warning of any kind fails the test,
        // with its text in the message.
        const CommentMatrix matrix = build_comment_matrix(project.path(), "", audience);
        QVERIFY2(matrix.warnings.isEmpty(), qPrintable(matrix.warnings.join('\n')));
        const QByteArray bytes = matrix_csv(matrix, audience);
        // The bytes must not begin with the UTF-8 byte order mark. It is looked for in the raw
        // bytes, before they are decoded.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        Table table;
        QString error;
        QVERIFY2(parse_csv(QString::fromUtf8(bytes), &table, &error), qPrintable(error));
        // expected() gives the plain texts that the workbook test uses too, so the apostrophe is
        // added here, for the CSV alone.
        Table want = expected(audience);
        // A cell that a spreadsheet would run as a formula is written as text.
        for (QStringList& row : want)
            for (QString& cell : row)
                if (cell.startsWith('=')) cell.prepend('\'');
        QCOMPARE(table, want);
    }

    // Qt Test finds the rows through the name of the slot, so sharing them takes a function of
    // this name.
    void workbook_reads_back_data() { csv_reads_back_data(); }
    void workbook_reads_back() {
        QFETCH(Audience, audience);
        // The workbook stays in the project folder. The customer's matrix, built second, therefore
        // meets it there and must give no rows for it.
        const QString path = QDir(project.path()).filePath("matrix.xlsx");
        write(path, matrix_workbook(build_comment_matrix(project.path(), "", audience), audience,
                                    ProjectInfo::empty_record()));
        // Reads the finished file through its XML, so a wrong cell reference or string index shows
        // up as a text in the wrong place.
        Table table = read_sheet(path);
        // Trailing empty cells are not written in a sheet.
        Table want = expected(audience);
        for (QStringList& row : want)
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        QCOMPARE(table, want);

        // What follows is formatting, which read_sheet drops, so it is checked in the XML itself.
        const QString sheet = QString::fromUtf8(unzip(path, "xl/worksheets/sheet1.xml"));
        // A pane split after one row and frozen keeps the header in view while the rows scroll.
        QVERIFY2(sheet.contains(QRegularExpression(R"(<pane [^>]*ySplit="1"[^>]*state="frozen")")),
                 qPrintable(sheet));
        QVERIFY(sheet.contains("<cols>"));
        // The key is for the import, not for the reader: its column is narrow.
        const QRegularExpression key_column(
            QString(R"re(<col min="%1" max="%1" width="([0-9.]+)")re").arg(matrix_header(audience).size()));
        // Columns count from 1 in the XML, so the size of the header is the number of its last
        // column, the key: 13 for the team and 11 for the customer. Both %1 are replaced by it, so
        // the key must have a col element of its own and not share one with its neighbour.
        const QRegularExpressionMatch key_width = key_column.match(sheet);
        QVERIFY2(key_width.hasMatch(), qPrintable(sheet));
        QVERIFY2(key_width.captured(1).toDouble() < 10, qPrintable(key_width.captured(1)));
        // Looks for a bold font and a wrapping format anywhere in the styles; which cells use them
        // is not checked here.
        const QString styles = QString::fromUtf8(unzip(path, "xl/styles.xml"));
        QVERIFY(styles.contains("<b/>"));
        QVERIFY(styles.contains("wrapText=\"1\""));
    }

    // The rows marked false begin much like a heading but must not be taken for a clause:
    // sentences, quantities, years and entries of a table of contents.
    void headings_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("heading");
        QTest::newRow("three levels") << "4.2.1 Flanges" << true;
        QTest::newRow("one level with dot") << "7. Testing and inspection" << true;
        QTest::newRow("annex") << "B.2.1 Materials" << true;
        // A single letter followed by words is an ordinary sentence; the annex above has a dotted
        // number after its letter.
        QTest::newRow("article, not an annex") << "A Brief Introduction" << false;
        QTest::newRow("numbered sentence") << "4. An array of pointers to input arguments." << false;
        QTest::newRow("tab after number") << "4.2\tMaterials" << true;
        QTest::newRow("unicode title") << "3.1 Écrous" << true;
        QTest::newRow("quantity") << "1.5 mm thick plates" << false;
        QTest::newRow("year") << "2019 Edition of the code" << false;
        QTest::newRow("contents entry") << "4.2.1 Flanges ........ 12" << false;
        QTest::newRow("contents entry, spaced dots") << "1 A Brief Introduction . . . . . . . 7" << false;
        // A number alone is no heading, which is why the pieces of "4.2.1 Flanges" in spec.pdf
        // have to be joined before the clause is looked up.
        QTest::newRow("no title") << "4.2.1" << false;
        // 132 characters in all: a number before a line this long does not make it a heading.
        QTest::newRow("running text") << "3 " + QString(130, 'A') << false;
    }
    void headings() {
        QFETCH(QString, line);
        QFETCH(bool, heading);
        QCOMPARE(is_numbered_heading(line), heading);
    }

    void text_at_point_is_cut() {
        // 252 UTF-16 units, since the clef lies beyond U+FFFF and takes two. The first 152 have to
        // survive, so a cut that split the clef's pair would fail.
        const QString long_line = QString(150, 'a') + QString::fromUtf8("𝄞") + QString(100, 'b');
        const std::vector<PageLine> lines{{"far", QRectF(0, 0, 50, 10)},
                                          {long_line, QRectF(0, 100, 500, 10)}};
        // The point lies 2 above the top of the long line and 88 below the bottom of the other, so
        // the long line is the one taken although the point is on neither.
        const QString text = text_at(lines, QPointF(20, 98));
        QCOMPARE(text.size(), matrix_text_limit);
        QVERIFY(text.startsWith(QString(150, 'a') + QString::fromUtf8("𝄞")));
        // A page without lines gives an empty text.
        QCOMPARE(text_at({}, QPointF(1, 1)), QString());
    }

    // Rows are as high as the most lines a cell of theirs wraps to, at 15 points a line: the
    // internal remark counts only where it is a column. A row of one line keeps the default height.
    void workbook_rows_fit_their_text_data() {
        QTest::addColumn<Audience>("audience");
        QTest::addColumn<QList<double>>("heights");  // of rows 2, 3 ...; 0 for the default
        // At 15 points a line: 1.1 has one line and keeps the default; 1.2 has three in the
        // internal remark, 45; 1.3 has four in the response, 60; 1.4 has five in the text at the
        // point, 75. The hundred lines of 1.5 would need 1500 and stop at 409, the most Excel
        // allows a row. For the customer 1.2 falls back to one line, since its remark is no column
        // there.
        QTest::newRow("internal") << Audience::Internal << QList<double>{0, 45, 60, 75, 409};
        QTest::newRow("customer") << Audience::Customer << QList<double>{0, 0, 60, 75, 409};
    }
    void workbook_rows_fit_their_text() {
        QFETCH(Audience, audience);
        QFETCH(QList<double>, heights);
        // Five of these words and their spaces take 5 * 9 + 4 = 49 characters; a sixth would make
        // 59, past the 58 that fit. Twenty words therefore fill four lines.
        QStringList nine_letter_words;
        for (int i = 0; i < 20; ++i) nine_letter_words << "abcdefghi";
        QStringList hundred_lines;
        for (int i = 0; i < 100; ++i) hundred_lines << QString::number(i);
        // The rows are set by hand rather than built from files, so that the texts decide the
        // heights and nothing else does.
        CommentMatrix matrix;
        matrix.rows = {
            matrix_row("1.1", "short", "Agreed."),
            matrix_row("1.2", "three\nlines\nhere", "Agreed."),
            // The response column is 60 characters wide; text wraps within 58 of them, here five
            // words to a line.
            matrix_row("1.3", "x", nine_letter_words.join(' ')),
            // A long text at the point wraps in its own column; a line break starts a line.
            matrix_row("1.4", "x", "Agreed.", QString(200, 'T') + "\n" + QString(10, 'T')),
            matrix_row("1.5", "x", hundred_lines.join('\n')),
        };
        const QString path = QDir(other_files.path()).filePath("heights.xlsx");
        write(path, matrix_workbook(matrix, audience, ProjectInfo::empty_record()));
        const QMap<int, double> written = row_heights(path);
        QMap<int, double> want;
        // Row 1 of the sheet is the header, so heights[0] belongs to row 2. A height of 0 gets no
        // entry, as row_heights leaves out rows without a height of their own.
        for (int i = 0; i < heights.size(); ++i)
            if (heights[i] > 0) want[i + 2] = heights[i];
        QCOMPARE(written, want);
    }

    void wrapped_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("lines");
        // An empty text still takes up one line, so a row cannot come out with no height.
        QTest::newRow("empty") << "" << 10.0 << 1;
        QTest::newRow("exactly the width") << "abcde" << 5.0 << 1;
        QTest::newRow("words that fit") << "ab cd" << 5.0 << 1;
        QTest::newRow("a word to the next line") << "abc def" << 5.0 << 2;
        // A word that does not fit is broken: 12 letters in lines of 5 make 5 + 5 + 2.
        QTest::newRow("a word longer than a line") << "abcdefghijkl" << 5.0 << 3;
        QTest::newRow("a long word after a short one") << "ab cdefghijk" << 5.0 << 3;
        QTest::newRow("line breaks") << "a\nb\nc" << 10.0 << 3;
        // The line break opens a second line even though nothing follows it.
        QTest::newRow("a final line break") << "a\n" << 10.0 << 2;
        // The pair counts as one break; taken as two it would give three lines.
        QTest::newRow("CRLF") << "a\r\nb" << 10.0 << 2;
        // These characters count as two columns each: three fill a width of 6 and the other two go
        // to a second line.
        QTest::newRow("wide characters") << QString::fromUtf8("日本語日本") << 6.0 << 2;
        // Each character is a surrogate pair and two columns wide, so two fit in a width of 4.
        // Counting both halves as wide would give 12 columns and three lines.
        QTest::newRow("a wide character beyond U+FFFF") << QString::fromUtf8("𠀀𠀀𠀀") << 4.0 << 2;
        // At least one character goes on each line, so a width of nothing still gives an answer,
        // here one line for each letter.
        QTest::newRow("no width") << "abc" << 0.0 << 3;
    }
    void wrapped_lines() {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(int, lines);
        QCOMPARE(wrapped_line_count(text, width), lines);
    }

    // The project's record names the workbook; characters XML cannot carry are left out, and a
    // blank field sets nothing.
    void workbook_properties_data() {
        QTest::addColumn<QStringList>("fields");  // name, reference, reviewer, date
        QTest::addColumn<Properties>("properties");
        // Markup characters in the name have to come back as they were, so they must be escaped in
        // the XML. The spaces around the reference are dropped, the reviewer fills two properties,
        // and the date is put in the description.
        QTest::newRow("whole record")
            << QStringList{"Leak <check> & co", " TR-17 ", "Anna Müller", "2024-03-12"}
            << Properties{{"title", "Leak <check> & co"},
                          {"subject", "TR-17"},
                          {"creator", "Anna Müller"},
                          {"lastModifiedBy", "Anna Müller"},
                          {"description", "Date: 2024-03-12"}};
        // Title, subject and description are absent when their field is blank, a date of one space
        // included. The two names are still there, as empty elements.
        QTest::newRow("empty fields")
            << QStringList{"", "", "", " "} << Properties{{"creator", ""}, {"lastModifiedBy", ""}};
        QTest::newRow("control characters, a long name")
            << QStringList{QString("Pump\u0001 station ") + QString(300, 'x'), QString("R\u001f1"), "", ""}
            << Properties{{"title", "Pump station " + QString(255 - 13, 'x')},
                          {"subject", "R1"},
                          {"creator", ""},
                          {"lastModifiedBy", ""}};
    }
    void workbook_properties() {
        QFETCH(QStringList, fields);
        QFETCH(Properties, properties);
        // A matrix without rows is enough here, since the properties come from the project's
        // record and not from the points.
        ProjectInfo project = ProjectInfo::empty_record();
        project.set_field(key_project_name, fields[0]);
        project.set_field(key_internal_ref, fields[1]);
        project.set_field(key_reviewed_by, fields[2]);
        project.set_field(key_date, fields[3]);
        const QString path = QDir(other_files.path()).filePath("properties.xlsx");
        write(path, matrix_workbook(CommentMatrix(), Audience::Customer, project));
        Properties written = core_properties(path);
        // The times of writing are the library's own.
        written.remove("created");
        // Both differ from run to run and cannot be compared with fixed values.
        written.remove("modified");
        QCOMPARE(written, properties);
    }

    // Points on a page of the usual kinds of layout: a caption over a drawing without text, short
    // headings with long clause lines, two columns.
    void text_at_point_data() {
        // Points are in page units with y growing downwards, as in the layout written by
        // initTestCase, and not the fractions that comment files store.
        QTest::addColumn<int>("page");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("text");
        // The heading above is written at 548, just 5 away, and this line at 564, 11 away. The
        // line is still the right one: its letters stand above the height it is written at.
        QTest::newRow("on a line") << 1 << QPointF(100, 553) << air;
        QTest::newRow("drawing 340 pt under a caption") << 0 << QPointF(300, 412) << QString();
        QTest::newRow("margin beside a heading") << 1 << QPointF(560, 476) << hydrostatic;
        QTest::newRow("margin, just under a heading") << 1 << QPointF(560, 486) << hydrostatic;
        // Four units below the case before, the answer changes from the heading at 480 to the line
        // at 504, although 480 is still the nearer of the two numbers.
        QTest::newRow("margin, just over the next line") << 1 << QPointF(560, 490) << held;
        // 14 below one line and 30 above the next: being between two lines is not enough to get
        // the text of either.
        QTest::newRow("margin between sections") << 1 << QPointF(560, 518) << QString();
        QTest::newRow("margin, just over a heading") << 1 << QPointF(560, 464) << hydrostatic;
        // Six units higher than the case before, which still finds the heading; together the two
        // fix how far up a line reaches.
        QTest::newRow("margin, over a heading out of reach") << 1 << QPointF(560, 458) << QString();
        QTest::newRow("margin below the text") << 1 << QPointF(560, 700) << QString();
        QTest::newRow("blank after a short heading") << 1 << QPointF(400, 476) << hydrostatic;
        QTest::newRow("left margin beside a line") << 1 << QPointF(40, 632) << left_2;
        // 12 below the last line is still within reach; the next case, 32 below, is not.
        QTest::newRow("under a line, within its height") << 1 << QPointF(100, 680) << left_4;
        QTest::newRow("under a line, out of reach") << 1 << QPointF(100, 700) << QString();
        QTest::newRow("over the first line, within its height") << 1 << QPointF(100, 460) << hydrostatic;
        // The left column has lines at 620 and 636, as near in height as the expected one, so the
        // column has to be decided by x.
        QTest::newRow("right column, under its line") << 1 << QPointF(420, 628) << right_1;
        // The left column has a line at 652, but the point stands under the right column's text;
        // taking the nearest line by height alone would give the reviewer text from the wrong
        // column.
        QTest::newRow("right column's blank foot, level with the left")
            << 1 << QPointF(420, 648) << QString();
        // 15 units left of where the right column starts at 330; the next case is at the same
        // height but 130 units away from it.
        QTest::newRow("gutter, nearer the right column") << 1 << QPointF(315, 616) << right_1;
        QTest::newRow("gutter, nearer the left column") << 1 << QPointF(200, 616) << left_1;
    }
    void text_at_point() {
        QFETCH(int, page);
        QFETCH(QPointF, point);
        QFETCH(QString, text);
        QCOMPARE(text_at(page_lines(layout, page), point), text);
    }

    // A carried point still waiting for its place is the team's to place: their matrix lists it, with
    // its page but without the text or clause at a position it does not have yet; the customer's
    // matrix leaves it out. Its stored position is that of the earlier revision: on a line here.
    void a_point_waiting_for_its_place() {
        // A folder of its own keeps these points out of the tables that expected() describes.
        QTemporaryDir other;
        const QString review_dir = QDir(other.path()).filePath(review_folder_name);
        QDir().mkpath(review_dir);
        write_text_pdf(other.path(), "rev B.pdf", {{{"7 Testing", 72, 72}, {"Leak test at 6 bar.", 72, 100}}},
                       "/PageLabels << /Nums [0 << /S /r >>] >>");
        // The three points share one position, on the line written at 100, so the differences
        // between their rows come from carry_state alone.
        const auto point = [](const char* id, const char* state) {
            Json record{
                {"internal", "i"}, {"response", "r"}, {"norm_x", 100.0 / 612}, {"norm_y", 96.0 / 792}};
            record["previous_id"] = id;
            record["previous_document"] = "rev A.pdf";
            record["carry_state"] = state;
            return record;
        };
        Json points = Json::object();
        points["0"]["1.1"] = point("1.1", "carried");
        points["0"]["1.2"] = point("1.2", "not found");
        points["0"]["1.3"] = point("1.3", "placed by hand");
        write(QDir(review_dir).filePath("rev B_NoRef.json"),
              QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));

        // Takes the columns that depend on the point's place, with its numbers and response, and
        // leaves out the rest.
        const auto rows = [&](Audience audience) {
            Table table;
            for (const MatrixRow& row : build_comment_matrix(other.path(), "", audience).rows)
                table << QStringList{row.point,        row.previous_point, QString::number(row.page),
                                     row.printed_page, row.clause,         row.text_at_point,
                                     row.response};
            return table;
        };
        // Page, printed page, clause, text and response of a point that has its place; the two
        // point numbers go in front.
        const QStringList placed{"1", "i", "7 Testing", "Leak test at 6 bar.", "r"};
        QCOMPARE(rows(Audience::Internal), Table({QStringList{"1.1", "1.1"} + placed,
                                                  {"1.2", "1.2", "1", "i", "", "", "r"},
                                                  QStringList{"1.3", "1.3"} + placed}));
        // Point 1.2 has a response and would otherwise be listed: it is left out for its state,
        // unlike 2.1 in spec.pdf, which is left out for its blank response.
        QCOMPARE(rows(Audience::Customer),
                 Table({QStringList{"1.1", "1.1"} + placed, QStringList{"1.3", "1.3"} + placed}));
    }

    void an_unreadable_pdf_still_gives_its_rows() {
        QTemporaryDir other;
        QDir().mkpath(QDir(other.path()).filePath(review_folder_name));
        write_damaged_pdf(other.path(), "broken.pdf");
        Json points = Json::object();
        points["0"]["1.1"] = Json{{"internal", "i"}, {"response", "r"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
        write(QDir(other.path()).filePath(QString(review_folder_name) + "/broken_NoRef.json"),
              QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));
        const CommentMatrix matrix = build_comment_matrix(other.path(), "", Audience::Internal);
        // A failed comparison ends the test here, so rows[0] below is read only if there is a row.
        QCOMPARE(int(matrix.rows.size()), 1);
        QCOMPARE(matrix.rows[0].printed_page, QString());
        // Exactly one warning, beginning with the document's name so that the reader can tell
        // which file it is about.
        QCOMPARE(matrix.warnings.size(), 1);
        QVERIFY(matrix.warnings[0].startsWith("broken.pdf: "));
    }

    // A page built to hold a reader (forms drawing forms) gives its points no text once its budget
    // is spent, says so, and the other documents still give theirs; the progress counts documents.
    void a_page_that_takes_too_long_gives_no_text() {
        QTemporaryDir other;
        const QString review_dir = QDir(other.path()).filePath(review_folder_name);
        QDir().mkpath(review_dir);
        write_hostile_pdf(other.path(), "fan.pdf", HostilePdf::FormFan);
        // An ordinary document beside the slow one shows that running out of time on one page does
        // not cost another document its text.
        write_text_pdf(other.path(), "plain.pdf",
                       {{{"7 Testing", 72, 72}, {"Leak test at 6 bar.", 72, 100}}});
        const auto point = [](double x, double y) {
            return Json{{"internal", "i"}, {"response", "r"}, {"norm_x", x}, {"norm_y", y}};
        };
        Json fan = Json::object();
        fan["0"]["1.1"] = point(0.5, 0.5);
        write(QDir(review_dir).filePath("fan_NoRef.json"),
              QByteArray::fromStdString(write_json_text(fan, JsonEscaping::KeepNonAscii)));
        Json plain = Json::object();
        plain["0"]["1.1"] = point(100.0 / 612, 96.0 / 792);
        write(QDir(review_dir).filePath("plain_NoRef.json"),
              QByteArray::fromStdString(write_json_text(plain, JsonEscaping::KeepNonAscii)));

        // The limit of 300 milliseconds keeps the test short; without it the length of the run
        // would depend on the slow page.
        ExportProgress progress;
        const CommentMatrix matrix = build_comment_matrix(other.path(), "", Audience::Internal, &progress,
                                                          std::chrono::milliseconds(300));
        QCOMPARE(int(matrix.rows.size()), 2);
        // The total is of documents: two here, and both count as done, the one that was given up
        // on included.
        QCOMPARE(progress.total(), 2);
        QCOMPARE(progress.done(), 2);
        // The rows are told apart by document and not by index, as the order of the listing is not
        // fixed. The slow page keeps its printed page number, which is expected even without its
        // text.
        for (const MatrixRow& row : matrix.rows) {
            if (row.document == "fan.pdf") {
                QCOMPARE(row.text_at_point, QString());
                QCOMPARE(row.clause, QString());
                QCOMPARE(row.printed_page, QString("1"));
            } else {
                QCOMPARE(row.text_at_point, QString("Leak test at 6 bar."));
                QCOMPARE(row.clause, QString("7 Testing"));
            }
        }
        // Compares the whole list, so the plain document must add no warning of its own. The page
        // in the message counts from 1.
        QCOMPARE(matrix.warnings,
                 QStringList{"fan.pdf: the text of page 1 was left out: reading it took too long"});

        // Given up before it starts, the matrix reads nothing.
        ExportProgress cancelled;
        // Cancelled before the call, so the first look at the progress already has to stop the
        // work: no rows, and no document counted as done.
        cancelled.cancel();
        QVERIFY(build_comment_matrix(other.path(), "", Audience::Internal, &cancelled).rows.empty());
        QCOMPARE(cancelled.done(), 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(CommentMatrixTest)
#include "comment_matrix_test.moc"
