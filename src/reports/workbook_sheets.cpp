// Reading the worksheets of an .xlsx workbook back as text: its zip container through minizip, its
// XML parts through QXmlStreamReader.
#include <minizip/unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>

#include "base/error.h"
#include "reports/sheet_table.h"

namespace tallimar {

namespace {

// A part unpacking to more than this many times its packed size, once past packed_ratio_floor,
// is made to exhaust memory rather than to hold a sheet: real workbook parts pack well under 100:1.
constexpr qint64 packed_ratio_limit = 500;
constexpr qint64 packed_ratio_floor = 1024 * 1024;
// The last column a spreadsheet has (XFD); a cell further right is none a spreadsheet made.
constexpr int max_column = 16384;

[[noreturn]] void fail(const QString& message) { throw Error(message.toStdString()); }

class Package {
public:
    Package(const QString& path, ReadBudget& budget)
        : path_(path), budget_(budget), zip_(unzOpen64(QFile::encodeName(path).constData())) {
        if (!zip_)
            fail(QStringLiteral("%1 cannot be read as a workbook: it is damaged or no .xlsx file.")
                     .arg(name()));
    }
    ~Package() { unzClose(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    QString name() const { return QFileInfo(path_).fileName(); }
    ReadBudget& budget() const { return budget_; }

    // Part names are compared in any case, as the package format has them.
    bool has(const QString& part) {
        return unzLocateFile(zip_, part.toUtf8().constData(), case_insensitive) == UNZ_OK;
    }

    // The part's bytes, unpacked with a bound on what the packing may make of them.
    QByteArray read(const QString& part) {
        if (!has(part)) fail(QStringLiteral("%1 is damaged: its part %2 is missing.").arg(name(), part));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            fail(damaged(part));
        const auto packed_like_a_bomb = [&](qint64 size) {
            return size > packed_ratio_floor &&
                   size > packed_ratio_limit * qint64(std::max<ZPOS64_T>(info.compressed_size, 1));
        };
        const auto check = [&](qint64 size) {
            if (size > sheet_size_limit)
                fail(
                    QStringLiteral("%1 was not read: its part %2 unpacks to more than %3 MB, far more than a "
                                   "comment matrix holds.")
                        .arg(name(), part)
                        .arg(sheet_size_limit / (1024 * 1024)));
            if (packed_like_a_bomb(size))
                fail(
                    QStringLiteral("%1 was not read: its part %2 is packed more than %3 times tighter than a "
                                   "sheet packs, as a file made to exhaust memory is.")
                        .arg(name(), part)
                        .arg(packed_ratio_limit));
        };
        check(qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(sheet_size_limit) + 1)));
        if (unzOpenCurrentFile(zip_) != UNZ_OK) fail(damaged(part));
        // The sizes in the archive's directory are the packer's word: the bytes are counted as
        // they come too.
        QByteArray bytes;
        char buffer[64 * 1024];
        int got = 0;
        while ((got = unzReadCurrentFile(zip_, buffer, sizeof buffer)) > 0) {
            budget_.step();
            // The bytes, and the text the XML reader decodes them into.
            budget_.charge(std::size_t(got) * 3);
            bytes.append(buffer, got);
            if (bytes.size() > sheet_size_limit || packed_like_a_bomb(bytes.size())) {
                unzCloseCurrentFile(zip_);
                check(bytes.size());
            }
        }
        // Closing checks the part's checksum once it was read to its end.
        if (unzCloseCurrentFile(zip_) != UNZ_OK || got < 0) fail(damaged(part));
        return bytes;
    }

    QString damaged(const QString& part) const {
        return QStringLiteral("%1 is damaged: its part %2 cannot be unpacked.").arg(name(), part);
    }

private:
    static constexpr int case_insensitive = 2;  // unzLocateFile's iCaseSensitivity

    QString path_;
    ReadBudget& budget_;
    unzFile zip_;
};

// A reader over one XML part that refuses a document type declaration: no part of a workbook has
// one, and entities declared in it are the way to make a small file expand without bound.
class PartReader {
public:
    PartReader(const Package& package, const QString& part, const QByteArray& bytes)
        : package_(package), budget_(package.budget()), part_(part), xml_(bytes) {}

    bool next() {
        while (!xml_.atEnd()) {
            budget_.step();
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::DTD)
                fail(QStringLiteral("%1 was not read: its part %2 has a document type declaration, which no "
                                    "workbook has.")
                         .arg(package_.name(), part_));
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement ||
                token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference)
                return true;
        }
        if (xml_.hasError())
            fail(QStringLiteral("%1 is damaged: its part %2 is no well-formed XML (%3).")
                     .arg(package_.name(), part_, xml_.errorString()));
        return false;
    }
    bool start(QStringView name) const { return xml_.isStartElement() && xml_.name() == name; }
    bool end(QStringView name) const { return xml_.isEndElement() && xml_.name() == name; }
    QString attribute(const char* name) const {
        return xml_.attributes().value(QLatin1StringView(name)).toString();
    }
    // An attribute of the relationships namespace ("r:id"), whatever its prefix.
    QString related_id() const {
        for (const QXmlStreamAttribute& a : xml_.attributes())
            if (a.name() == u"id" && !a.namespaceUri().isEmpty()) return a.value().toString();
        return QString();
    }
    QString text() const { return xml_.isCharacters() ? xml_.text().toString() : QString(); }

    // The text of the string item the reader stands at the start of (<si>, <is>): the <t> of its
    // runs, not those of its phonetic guides (<rPh>). Leaves the reader at the item's end.
    QString string_item() {
        const QString item = xml_.name().toString();
        QString out;
        int in_text = 0, in_phonetic = 0;
        while (next() && !end(item)) {
            if (start(u"t")) ++in_text;
            if (end(u"t")) --in_text;
            if (start(u"rPh")) ++in_phonetic;
            if (end(u"rPh")) --in_phonetic;
            if (in_text > 0 && in_phonetic == 0 && xml_.isCharacters()) {
                budget_.charge(ReadBudget::text_cost(xml_.text().size()));
                out += xml_.text();
            }
        }
        return out;
    }

private:
    const Package& package_;
    ReadBudget& budget_;
    QString part_;
    QXmlStreamReader xml_;
};

// A relationship's target as a part name: relative to the folder of the part that names it, or
// rooted at the package with a leading "/".
QString part_name(const QString& folder, const QString& target) {
    if (target.startsWith(u'/')) return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + u'/' + target);
}

struct WorkbookParts {
    QStringList sheets;  // in the workbook's order
    QString shared_strings;
};

WorkbookParts workbook_parts(Package& package) {
    const QString workbook = QStringLiteral("xl/workbook.xml");
    const QString relations = QStringLiteral("xl/_rels/workbook.xml.rels");
    std::map<QString, QString> targets;
    WorkbookParts parts;
    {
        PartReader xml(package, relations, package.read(relations));
        while (xml.next()) {
            if (!xml.start(u"Relationship")) continue;
            package.budget().add_cell();
            const QString type = xml.attribute("Type");
            const QString target = part_name(QStringLiteral("xl"), xml.attribute("Target"));
            targets[xml.attribute("Id")] = target;
            if (type.endsWith(QLatin1String("/sharedStrings"))) parts.shared_strings = target;
        }
    }
    PartReader xml(package, workbook, package.read(workbook));
    while (xml.next()) {
        if (!xml.start(u"sheet")) continue;
        package.budget().add_cell();
        const auto it = targets.find(xml.related_id());
        if (it != targets.end()) parts.sheets << it->second;
    }
    return parts;
}

std::vector<QString> shared_strings(Package& package, const QString& part) {
    std::vector<QString> strings;
    if (part.isEmpty() || !package.has(part)) return strings;
    PartReader xml(package, part, package.read(part));
    while (xml.next())
        if (xml.start(u"si")) {
            // Each string counts as a cell: no comment matrix has more strings than cells.
            package.budget().add_cell();
            strings.push_back(xml.string_item());
            package.budget().charge_text(strings.back());
        }
    return strings;
}

// The column of a cell reference ("B12" is 1), or -1 when it names none.
int reference_column(const QString& reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        const char16_t c = reference[i].toUpper().unicode();
        if (c < u'A' || c > u'Z') return -1;
        column = column * 26 + (c - u'A' + 1);
        if (column > max_column) return -1;
    }
    return i == 0 ? -1 : column - 1;
}

// A number as the shortest text that reads back as it: 3.2, not 3.2000000000000002.
QString number_text(const QString& stored) {
    bool ok = false;
    const double value = stored.trimmed().toDouble(&ok);
    return ok ? QString::number(value, 'g', QLocale::FloatingPointShortest) : stored.trimmed();
}

SheetTable read_sheet(Package& package, const QString& part, const std::vector<QString>& strings) {
    SheetTable table;
    PartReader xml(package, part, package.read(part));
    int row_number = 0;
    while (xml.next()) {
        if (xml.start(u"row")) {
            // Rows and cells without a reference follow the one before them.
            const int number = xml.attribute("r").toInt();
            row_number = number > 0 ? number : row_number + 1;
            package.budget().add_row();
            table.push_back(SheetRow{row_number, {}});
            int column = -1;
            while (xml.next() && !xml.end(u"row")) {
                if (!xml.start(u"c")) continue;
                const QString reference = xml.attribute("r");
                column = reference.isEmpty() ? column + 1 : reference_column(reference);
                const QString type = xml.attribute("t");
                QString value, inline_text;
                bool has_inline = false;
                while (xml.next() && !xml.end(u"c")) {
                    if (xml.start(u"v")) {
                        while (xml.next() && !xml.end(u"v")) {
                            const QString piece = xml.text();
                            package.budget().charge_text(piece);
                            value += piece;
                        }
                    } else if (xml.start(u"is")) {
                        inline_text = xml.string_item();
                        has_inline = true;
                    }
                }
                QString text;
                if (type == u"s") {
                    bool ok = false;
                    const qsizetype index = value.trimmed().toLongLong(&ok);
                    if (ok && index >= 0 && index < qsizetype(strings.size())) text = strings[size_t(index)];
                } else if (type == u"inlineStr") {
                    text = has_inline ? inline_text : value;
                } else if (type == u"b") {
                    text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == u"str" || type == u"e" || type == u"d") {
                    text = value;
                } else if (!value.isEmpty()) {
                    text = number_text(value);
                }
                if (column >= 0 && !text.isEmpty()) {
                    package.budget().add_cell();
                    package.budget().charge_text(text);
                    table.back().cells[column] = text;
                }
                if (column < 0)
                    column = max_column;  // cells after an unreadable reference are placed nowhere
            }
        }
    }
    return table;
}

}  // namespace

void for_each_workbook_sheet(const QString& path, ReadBudget& budget,
                             const std::function<bool(SheetTable&&)>& take) {
    Package package(path, budget);
    const WorkbookParts parts = workbook_parts(package);
    if (parts.sheets.isEmpty())
        fail(QStringLiteral("%1 is damaged: it names no worksheet.").arg(package.name()));
    const std::vector<QString> strings = shared_strings(package, parts.shared_strings);
    for (const QString& sheet : parts.sheets)
        if (package.has(sheet) && take(read_sheet(package, sheet, strings))) return;
}

}  // namespace tallimar
