// Writes the files that come back from customers and colleagues built to hold the window: for each
// case a folder with a small document, its comment file in the review folder beside it, and what
// comes back (a workbook, a CSV or an XFDF file to import, lock files of colleagues, or long
// carried lines in the comment file itself). Prints one line per case, tab-separated:
//   name  action  document  comment-file  argument
// the action being "import" (argument: the file to import), "select" (argument: the page index and
// id of the point to select, "0:1.1") or "open" (the document alone).
//
//   write_hostile_returns FOLDER [CASE...]   (no case: all of them)
#include <minizip/zip.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_fixtures.h"
#include "review/carried_point.h"
#include "review/comment_file.h"
#include "review/comment_store.h"
#include "review/naming.h"
#include "review/point_key.h"

using namespace tallimar;

namespace {

const QString document_name = QStringLiteral("spec.pdf");
constexpr int document_pages = 3;
constexpr int point_count = 60;
constexpr int reply_length = 1'040'000;
constexpr int long_id_rows = 1'500;
constexpr int long_id_length = 1'000'000;
constexpr qint64 csv_bytes = 64'000'000;
constexpr int ring_replies = 100'000;
constexpr int lock_name_length = 60'000;
constexpr int carried_words = 25'000;
// The workbook reader refuses a part that unpacks to more than 500 times its packed size, as a zip
// bomb: the long strings are made just varied enough to pack below that, as a real file would.
constexpr double packed_ratio_target = 420;

// A small deterministic generator: the files are the same at every run.
struct Sequence {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail("cannot write " + path);
}

qint64 packed_size(const QByteArray& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        fail("cannot pack");
    return qint64(size);
}

// length characters of the two given ones in runs, the runs as long as they may be for the text
// (as made by wrap) to pack at about packed_ratio_target.
QByteArray runs_of(char a, char b, int length, const std::function<QByteArray(const QByteArray&)>& wrap) {
    QByteArray best;
    for (int run = 4096; run >= 2; run = run * 3 / 4) {
        Sequence random{7};
        QByteArray text;
        text.reserve(length);
        bool first = true;
        while (text.size() < length) {
            const int n =
                std::min<int>(length - int(text.size()), 1 + int(random.next() % unsigned(2 * run)));
            text.append(n, first ? a : b);
            first = !first;
        }
        best = text;
        const QByteArray wrapped = wrap(text);
        if (double(wrapped.size()) / double(packed_size(wrapped)) < packed_ratio_target) break;
    }
    return best;
}

using Parts = std::vector<std::pair<QString, QByteArray>>;

void write_zip(const QString& path, const Parts& parts) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) fail("cannot write " + path);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            fail("cannot write " + path);
    }
    if (zipClose(zip, nullptr) != ZIP_OK) fail("cannot write " + path);
}

const QByteArray sheet_namespace = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

QByteArray shared_strings_part(const QList<QByteArray>& strings) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst " +
                     sheet_namespace + " count=\"" + QByteArray::number(strings.size()) +
                     "\" uniqueCount=\"" + QByteArray::number(strings.size()) + "\">";
    for (const QByteArray& s : strings) xml += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
    return xml + "</sst>";
}

QString column_letter(int column) { return QString(QChar(u'A' + column)); }

// A cell that refers to shared string index.
QByteArray shared_cell(int column, int row, int index) {
    return "<c r=\"" + (column_letter(column) + QString::number(row)).toLatin1() + "\" t=\"s\"><v>" +
           QByteArray::number(index) + "</v></c>";
}

// A workbook of one sheet whose rows are given as cells of shared-string indexes.
void write_workbook(const QString& path, const QList<QByteArray>& strings,
                    const std::vector<std::vector<int>>& rows) {
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " +
                       sheet_namespace + "><sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(qulonglong(r + 1)) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) sheet += shared_cell(int(c), int(r + 1), rows[r][c]);
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    write_zip(
        path,
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/sharedStrings.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
          "</Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + sheet_namespace +
              " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
              "<sheet name=\"Comment matrix\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", sheet},
         {"xl/sharedStrings.xml", shared_strings_part(strings)}});
}

// The case's folder with the document and its comment file of point_count points on the first
// page (ids 1.1 ...), as a review leaves them; extra is put into the store before it is written.
struct CaseFolder {
    QString folder, document, comment_file;
};

CaseFolder reviewed_document(const QString& folder, const std::function<void(CommentStore&)>& extra = {}) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    CaseFolder place;
    place.folder = folder;
    place.document = test::write_pdf(folder, document_name, document_pages);
    place.comment_file = review_file_path(folder, place.document, QString(), comment_file_extension);
    QDir().mkpath(QFileInfo(place.comment_file).path());
    CommentStore store = CommentStore::with_empty_pages(document_pages);
    Json& page = store.page_object(0);
    for (int n = 1; n <= point_count; ++n) {
        const QString id = CommentStore::point_id(0, n);
        Json record = CommentStore::new_record(
            QStringLiteral("Check the rating of item %1 with the supplier").arg(n),
            QStringLiteral("Item %1: the offered pump is rated PN16 as asked.").arg(n),
            0.1 + 0.8 * n / point_count, 0.2);
        record[point_key_name::key] = new_point_key().toStdString();
        page[id.toStdString()] = std::move(record);
    }
    if (extra) extra(store);
    write_comment_file(store, place.comment_file);
    return place;
}

void print_case(const QString& name, const QString& action, const CaseFolder& place,
                const QString& argument) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", qPrintable(name), qPrintable(action), qPrintable(place.document),
                qPrintable(place.comment_file), qPrintable(argument));
}

// Every reply of the 60 rows is one shared string of quotes and backslashes, each of which the
// comment file must escape: the store written after Apply doubles it sixty times over.
void reply_quotes(const QString& folder) {
    const CaseFolder place = reviewed_document(folder);
    QList<QByteArray> strings = {"Document", "Point", "Reply", document_name.toUtf8()};
    for (int n = 1; n <= point_count; ++n) strings << CommentStore::point_id(0, n).toUtf8();
    const int first_id = 4;
    const QByteArray reply = runs_of('"', '\\', reply_length, [&](const QByteArray& text) {
        return shared_strings_part(strings + QList<QByteArray>{text});
    });
    strings << reply;
    const int reply_index = int(strings.size()) - 1;
    std::vector<std::vector<int>> rows = {{0, 1, 2}};
    for (int n = 0; n < point_count; ++n) rows.push_back({3, first_id + n, reply_index});
    const QString path = QDir(folder).filePath("answers.xlsx");
    write_workbook(path, strings, rows);
    print_case("reply_quotes", "import", place, path);
}

// 1,500 rows whose point id is one shared string of a million characters.
void long_point_ids(const QString& folder) {
    const CaseFolder place = reviewed_document(folder);
    QList<QByteArray> strings = {"Document", "Point",  "Disposition", "Reply", document_name.toUtf8(),
                                 "Accepted", "Agreed."};
    const QByteArray id = "1." + runs_of('1', '7', long_id_length - 2, [&](const QByteArray& text) {
                              return shared_strings_part(strings + QList<QByteArray>{text});
                          });
    strings << id;
    std::vector<std::vector<int>> rows = {{0, 1, 2, 3}};
    for (int r = 0; r < long_id_rows; ++r) rows.push_back({4, int(strings.size()) - 1, 5, 6});
    const QString path = QDir(folder).filePath("answers.xlsx");
    write_workbook(path, strings, rows);
    print_case("long_point_ids", "import", place, path);
}

// A matrix's header, then rows of two empty cells each up to 64 MB: as many rows as the bytes allow.
void empty_cells_csv(const QString& folder) {
    const CaseFolder place = reviewed_document(folder);
    const QString path = QDir(folder).filePath("answers.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail("cannot write " + path);
    file.write("Document,Point,Disposition,Reply\n");
    QByteArray rows;
    for (int i = 0; i < 1024 * 1024; ++i) rows += ",\n";
    while (file.size() < csv_bytes) {
        const QByteArray part = rows.left(qsizetype(std::min<qint64>(rows.size(), csv_bytes - file.size())));
        if (file.write(part) != part.size()) fail("cannot write " + path);
    }
    if (!file.flush()) fail("cannot write " + path);
    print_case("empty_cells_csv", "import", place, path);
}

// Replies that answer each other in one ring: none leads to a note of the review.
void reply_ring_xfdf(const QString& folder) {
    const CaseFolder place = reviewed_document(folder);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xml:space=\"preserve\"><annots>\n";
    for (int i = 0; i < ring_replies; ++i)
        xml += "<text page=\"0\" rect=\"40,40,58,58\" name=\"reply-" + QByteArray::number(i) +
               "\" inreplyto=\"reply-" + QByteArray::number((i + ring_replies - 1) % ring_replies) +
               "\" title=\"Customer\" date=\"D:20260105101500Z\"><contents>Agreed, see reply " +
               QByteArray::number(i) + ".</contents></text>\n";
    xml += "</annots><f href=\"" + document_name.toUtf8() + "\"/></xfdf>\n";
    const QString path = QDir(folder).filePath("answers.xfdf");
    write_bytes(path, xml);
    print_case("reply_ring_xfdf", "import", place, path);
}

// count lock files of colleagues on other computers, fresh, each naming its colleague in 60 KB.
void colleague_locks(const QString& name, const QString& folder, int count) {
    const CaseFolder place = reviewed_document(folder);
    const QString review_folder = QFileInfo(place.comment_file).path();
    const QString comment_name = QFileInfo(place.comment_file).fileName();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    for (int i = 0; i < count; ++i) {
        QByteArray user = "Colleague " + QByteArray::number(i) + " ";
        while (user.size() < lock_name_length) user += "Anna-Maria Berg-Lindqvist ";
        user.truncate(lock_name_length);
        const QByteArray content =
            "{\n    \"user\": \"" + user + "\",\n    \"host\": \"colleague-" + QByteArray::number(i) +
            "\",\n    \"machine_id\": \"" + QByteArray::number(0xc0ffee00 + i, 16) +
            "\",\n    \"pid\": " + QByteArray::number(1000 + i) + ",\n    \"since\": \"" + now +
            "\",\n    \"refreshed\": \"" + now + "\"\n}";
        const QString session = QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0'));
        write_bytes(
            QDir(review_folder).filePath(u'.' + comment_name + u'.' + session + QStringLiteral(".lock")),
            content);
    }
    print_case(name, "open", place, QString());
}

// Some words, for lines that read like a specification's.
QString words_line(int count, std::uint32_t seed, int change_every) {
    static const char* const words[] = {"the",      "pump",      "shall",    "be",       "rated",
                                        "for",      "PN16",      "coating",  "C4",       "flange",
                                        "DN100",    "according", "to",       "clause",   "4.2",
                                        "supplier", "test",      "pressure", "material", "steel"};
    constexpr int word_count = int(sizeof words / sizeof words[0]);
    Sequence random{seed};
    Sequence change{seed + 1};
    QString line;
    line.reserve(count * 7);
    for (int i = 0; i < count; ++i) {
        if (i) line += u' ';
        const std::uint32_t pick = random.next();
        if (change_every && i % change_every == 0)
            line += QStringLiteral("changed%1").arg(change.next() % 1000);
        else
            line += QLatin1String(words[pick % word_count]);
    }
    return line;
}

// A point carried from an earlier revision whose line's wording changed, both lines 25,000 words.
void long_carried_lines(const QString& folder) {
    const CaseFolder place = reviewed_document(folder, [](CommentStore& store) {
        Json& record = store.page_object(1)[CommentStore::point_id(1, 1).toStdString()];
        record =
            CommentStore::new_record("Is the coating still C4?", "The coating is C4 as asked.", 0.3, 0.4);
        record[point_key_name::key] = new_point_key().toStdString();
        record[carry_key::previous_id] = "2.1";
        record[carry_key::previous_document] = "spec Rev A.pdf";
        record[carry_key::state] = carry_state_text(CarryState::TextChanged).toStdString();
        record[carry_key::previous_text] = words_line(carried_words, 11, 0).toStdString();
        record[carry_key::new_text] = words_line(carried_words, 11, 9).toStdString();
    });
    print_case("long_carried_lines", "select", place, "1:" + CommentStore::point_id(1, 1));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_hostile_returns FOLDER [CASE...]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<std::pair<QString, std::function<void(const QString&)>>> cases = {
        {"reply_quotes", reply_quotes},
        {"long_point_ids", long_point_ids},
        {"empty_cells_csv", empty_cells_csv},
        {"reply_ring_xfdf", reply_ring_xfdf},
        {"locks_5000", [](const QString& f) { colleague_locks("locks_5000", f, 5'000); }},
        {"locks_20000", [](const QString& f) { colleague_locks("locks_20000", f, 20'000); }},
        {"long_carried_lines", long_carried_lines}};
    QStringList wanted;
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
    try {
        for (const auto& [name, write] : cases)
            if (wanted.isEmpty() || wanted.contains(name)) write(folder.filePath(name));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_hostile_returns: %s\n", error.what());
        return 1;
    }
    return 0;
}
