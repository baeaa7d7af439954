#include "reports/answer_import.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "base/error.h"
#include "reports/comment_matrix.h"
#include "reports/sheet_table.h"

namespace tallimar {

namespace {

// The header row is looked for this far down: a customer may put a title and a blank line or two
// above the table.
constexpr int header_search_rows = 20;

// Blanks folded, lower case, a final "." or ":" dropped: "Acc." and "acc" are one word, and so
// are "Customer  reply:" and "customer reply".
QString folded(const QString& text) {
    QString out = text.simplified().toLower();
    while (out.endsWith(u'.') || out.endsWith(u':')) out.chop(1);
    return out.trimmed();
}

bool is_reply_header(const QString& folded_title) {
    static const QStringList titles{"reply",
                                    "replies",
                                    "customer reply",
                                    "customer's reply",
                                    "customer response",
                                    "customer's response",
                                    "comment",
                                    "comments",
                                    "customer comment",
                                    "customer comments",
                                    "remark",
                                    "remarks",
                                    "customer remark",
                                    "customer remarks",
                                    "answer",
                                    "customer answer"};
    return titles.contains(folded_title);
}

struct Columns {
    int document = -1;
    int point = -1;
    int disposition = -1;
    int response = -1;  // our own "Response": what the point said when the matrix was written
    int key = -1;       // the point's lasting key
    std::vector<int> replies;
    // A matrix for the next round has "Status" and "Customer reply" columns of its own, the reply
    // being the one the customer gave last time: read only where the customer wrote no reply in a
    // column of their own, so that an unchanged row brings nothing new and a reply added beside it
    // is not joined to the old one.
    int earlier_reply = -1;
};

// The columns of a header row, or nothing when it has no "Document" and "Point" cells.
std::optional<Columns> header_columns(const SheetRow& row) {
    Columns columns;
    bool has_status = false;
    for (const auto& [column, text] : row.cells) {
        const QString title = folded(text);
        if (title == u"status") has_status = true;
        if (title == u"document" && columns.document < 0)
            columns.document = column;
        else if (title == u"point" && columns.point < 0)
            columns.point = column;
        else if (title == u"disposition" && columns.disposition < 0)
            columns.disposition = column;
        else if (title == u"response" && columns.response < 0)
            columns.response = column;
        else if (title == folded(QLatin1String(matrix_key_title)) && columns.key < 0)
            columns.key = column;
        else if (is_reply_header(title))
            columns.replies.push_back(column);
    }
    if (columns.document < 0 || columns.point < 0) return std::nullopt;
    if (has_status) {
        for (auto it = columns.replies.begin(); it != columns.replies.end(); ++it)
            if (folded(row.cell(*it)) == u"customer reply") {
                columns.earlier_reply = *it;
                columns.replies.erase(it);
                break;
            }
    }
    return columns;
}

// A leading "'" that the matrix export put before text a spreadsheet would run as a formula.
QString without_formula_guard(const QString& text) {
    if (text.size() >= 2 && text[0] == u'\'') {
        const QChar c = text[1];
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') return text.mid(1);
    }
    return text;
}

QString count_text(qsizetype count) { return QLocale(QLocale::English).toString(qint64(count)); }

// Why a point id or key is no point's, or empty when it can be one.
QString overlong(const QString& what, const QString& text, qsizetype limit) {
    if (text.size() <= limit) return QString();
    return QStringLiteral("its %1 has %2 characters, more than any point's (%3 at most)")
        .arg(what, count_text(text.size()), count_text(limit));
}

// The answers below the header row of a table, or nothing when the table has no header row.
std::optional<CustomerAnswers> table_answers(const SheetTable& table, bool formula_guards,
                                             ReadBudget& budget) {
    std::optional<Columns> found;
    size_t first = 0;
    for (size_t i = 0; i < table.size() && table[i].number <= header_search_rows; ++i)
        if ((found = header_columns(table[i]))) {
            first = i + 1;
            break;
        }
    if (!found) return std::nullopt;
    const Columns& columns = *found;
    const auto cell = [&](const SheetRow& row, int column) {
        const QString text = row.cell(column).trimmed();
        return formula_guards ? without_formula_guard(text).trimmed() : text;
    };

    CustomerAnswers result;
    for (size_t i = first; i < table.size(); ++i) {
        budget.step();
        const SheetRow& row = table[i];
        const QString where = QStringLiteral("row %1").arg(row.number);
        bool empty = true;
        for (const auto& entry : row.cells)
            if (!entry.second.trimmed().isEmpty()) empty = false;
        if (empty) continue;

        CustomerAnswer answer;
        // Each text within its limit, and the answer says which were cut.
        const auto capped = [&](const QString& text, qsizetype limit, const char* what) {
            bool cut = false;
            QString out = capped_text(text, limit, &cut);
            if (cut && !answer.cut.contains(QLatin1String(what))) answer.cut << QLatin1String(what);
            budget.charge_text(out);
            return out;
        };
        const QString point = cell(row, columns.point);
        const QString key = columns.key >= 0 ? cell(row, columns.key) : QString();
        QString too_long = overlong(QStringLiteral("point id"), point, answer_text_limit::point_id);
        if (too_long.isEmpty()) too_long = overlong(QStringLiteral("key"), key, answer_text_limit::key);
        if (!too_long.isEmpty()) {
            result.skipped.push_back(where + QStringLiteral(": ") + too_long);
            continue;
        }
        answer.point = point;
        answer.key = key;
        answer.document = capped(cell(row, columns.document), answer_text_limit::document, "document name");
        if (columns.response >= 0)
            answer.response = capped(cell(row, columns.response), answer_text_limit::response, "response");
        answer.where = where;
        QStringList replies;
        for (const int column : columns.replies) {
            const QString reply = capped(cell(row, column), answer_text_limit::reply, "reply");
            if (!reply.isEmpty() && !replies.contains(reply)) replies << reply;
        }
        if (replies.isEmpty() && columns.earlier_reply >= 0) {
            const QString reply = capped(cell(row, columns.earlier_reply), answer_text_limit::reply, "reply");
            if (!reply.isEmpty()) replies << reply;
        }
        // A cut disposition names no status: it is kept as the customer's words.
        const QString disposition =
            columns.disposition >= 0
                ? capped(cell(row, columns.disposition), answer_text_limit::disposition, "disposition")
                : QString();
        if (!disposition.isEmpty()) {
            answer.status = disposition_status(disposition);
            // Words that name no status are the customer's answer in their own words: kept as the
            // reply, ahead of a reply column's text, and the point wants a second look.
            if (!answer.status) {
                answer.status = PointStatus::Clarify;
                if (!replies.contains(disposition)) replies.prepend(disposition);
            }
        }
        // Replies of several columns joined are held to the limit of one; a single one is already.
        answer.reply = replies.size() == 1 ? replies.front()
                                           : capped(replies.join(u'\n'), answer_text_limit::reply, "reply");

        if (answer.point.isEmpty()) {
            result.skipped.push_back(where + QStringLiteral(": no point id"));
            continue;
        }
        if (!answer.status && answer.reply.isEmpty()) {
            result.skipped.push_back(
                where + QStringLiteral(": no disposition and no reply for point %1").arg(answer.point));
            continue;
        }
        budget.charge(ReadBudget::entry_overhead);
        result.answers.push_back(std::move(answer));
    }
    return result;
}

[[noreturn]] void no_matrix(const QString& name) {
    throw Error(QStringLiteral("%1 has no \"Document\" and \"Point\" columns in its first %2 rows: it is no "
                               "comment matrix.")
                    .arg(name)
                    .arg(header_search_rows)
                    .toStdString());
}

}  // namespace

std::optional<PointStatus> disposition_status(const QString& text) {
    const QString word = folded(text);
    if (const auto status = status_named(word)) return status;
    struct Form {
        const char* text;
        PointStatus status;
    };
    static constexpr Form forms[] = {
        {"accept", PointStatus::Accepted},
        {"acc", PointStatus::Accepted},
        {"a", PointStatus::Accepted},
        {"agreed", PointStatus::Accepted},
        {"agree", PointStatus::Accepted},
        {"approved", PointStatus::Accepted},
        {"ok", PointStatus::Accepted},
        {"okay", PointStatus::Accepted},
        {"reject", PointStatus::Rejected},
        {"rej", PointStatus::Rejected},
        {"r", PointStatus::Rejected},
        {"declined", PointStatus::Rejected},
        {"decline", PointStatus::Rejected},
        {"not accepted", PointStatus::Rejected},
        {"not agreed", PointStatus::Rejected},
        {"disagree", PointStatus::Rejected},
        {"disagreed", PointStatus::Rejected},
        {"clarification", PointStatus::Clarify},
        {"clar", PointStatus::Clarify},
        {"question", PointStatus::Clarify},
        {"tbc", PointStatus::Clarify},
        {"to be clarified", PointStatus::Clarify},
        {"tbd", PointStatus::Clarify},
        {"to be discussed", PointStatus::Clarify},
        {"needs clarification", PointStatus::Clarify},
        {"close", PointStatus::Closed},
        {"done", PointStatus::Closed},
        {"resolved", PointStatus::Closed},
        {"completed", PointStatus::Closed},
        {"complete", PointStatus::Closed},
        {"pending", PointStatus::Open},
        {"reopened", PointStatus::Open},
        {"reopen", PointStatus::Open},
    };
    for (const Form& form : forms)
        if (word == QLatin1String(form.text)) return form.status;
    return std::nullopt;
}

CustomerAnswers read_matrix_answers(const QString& path) {
    ReadBudget budget(QFileInfo(path).fileName());
    return read_matrix_answers(path, budget);
}

CustomerAnswers read_matrix_answers(const QString& path, ReadBudget& budget) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("PK\x03\x04") || magic.startsWith("PK\x05\x06")) {
        file.close();
        std::optional<CustomerAnswers> answers;
        for_each_workbook_sheet(path, budget, [&](SheetTable&& sheet) {
            answers = table_answers(sheet, false, budget);
            return answers.has_value();
        });
        if (!answers) no_matrix(name);
        return *answers;
    }
    if (magic.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw Error(QStringLiteral("%1 is a workbook in the older binary format (.xls), or one locked with a "
                                   "password: save it as an .xlsx workbook or as CSV, without a password, "
                                   "and import that.")
                        .arg(name)
                        .toStdString());
    const auto too_large = [&] {
        return ReadRefused(
            QStringLiteral("%1 was not read: at more than %2 MB it is far larger than a comment matrix.")
                .arg(name)
                .arg(sheet_size_limit / (1024 * 1024))
                .toStdString());
    };
    if (file.size() > sheet_size_limit) throw too_large();
    // A device that is no plain file gives no size: the read stops one byte past the limit.
    budget.charge(std::size_t(std::min(file.size(), sheet_size_limit)));
    const QByteArray bytes = file.read(sheet_size_limit + 1);
    if (bytes.size() > sheet_size_limit) throw too_large();
    // The separator is the one under which the header row reads as one: a spreadsheet set up for a
    // language that writes decimal commas saves its CSV with ";".
    for (const QChar separator : {u',', u';'}) {
        // A table read with the wrong separator is gone before the next is read: what it held is
        // not counted twice.
        ReadBudget pass = budget;
        if (auto answers = table_answers(csv_table(bytes, separator, pass), true, pass)) {
            budget = pass;
            return std::move(*answers);
        }
    }
    no_matrix(name);
}

}  // namespace tallimar
