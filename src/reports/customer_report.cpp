#include "reports/customer_report.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "base/error.h"
#include "files/json_text.h"
#include "review/naming.h"

namespace tallimar {

namespace {

using pdf::StandardFont;

const QString unknown_project = QStringLiteral("Unknown_Project");

}  // namespace

QString customer_project_name(const ProjectInfo& info) {
    const auto it = info.json().find(key_project_name);
    return it == info.json().end() ? unknown_project : value_text(*it);
}

QString customer_report_file_name(const QString& project_name, const QString& extension) {
    return QStringLiteral("Response_to_Specifications_") + filter_file_name(project_name) + extension;
}

bool is_specification_document(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".pdf")) || lower.endsWith(QLatin1String(".docx")) ||
           lower.endsWith(QLatin1String(".txt"));
}

QString comment_file_for(const QString& document_name, const QStringList& review_listing) {
    const int dot = document_name.lastIndexOf('.');
    const QString stem = dot >= 0 ? document_name.left(dot) : document_name;
    for (const QString& name : review_listing)
        if (name.startsWith(stem) && name.endsWith(QLatin1String(".json"))) return name;
    return QString();
}

std::vector<std::pair<QString, QString>> responses_of(const Json& comment_file) {
    if (!comment_file.is_object()) throw Error("The comment file does not hold an object");
    std::vector<std::pair<QString, QString>> responses;
    for (const auto& [key, page] : comment_file.items()) {
        if (!page.is_object()) throw Error("The page object \"" + key + "\" is not an object");
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) throw Error("The point " + id + " is not an object");
            const auto it = record.find("response");
            if (it == record.end()) continue;
            if (!it->is_string()) throw Error("The response of point " + id + " is not text");
            const QString response = trim_text(QString::fromStdString(it->get<std::string>()));
            if (!response.isEmpty()) responses.emplace_back(QString::fromStdString(id), response);
        }
    }
    return responses;
}

QStringList unsorted_listing(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) throw Error("Cannot list the folder " + folder.toStdString());
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

std::vector<DocumentResponses> gather_customer_responses(const QString& project_path) {
    const QString review_folder = QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
    std::vector<DocumentResponses> documents;
    for (const QString& name : unsorted_listing(project_path)) {
        if (!is_specification_document(name)) continue;
        const QString comment_file = comment_file_for(name, unsorted_listing(review_folder));
        if (comment_file.isEmpty()) continue;
        QFile file(QDir(review_folder).filePath(comment_file));
        if (!file.open(QIODevice::ReadOnly))
            throw Error("Cannot open " + file.fileName().toStdString() + ": " +
                        file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        Json content;
        try {
            content = read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
        } catch (const JsonError&) {
            continue;
        }
        auto responses = responses_of(content);
        if (!responses.empty()) documents.push_back({name, std::move(responses)});
    }
    return documents;
}

QString customer_report_title(const QString& project_name) {
    return QStringLiteral("Response to Specifications: ") + project_name;
}

ReportLayout customer_report_layout(const QString& project_name,
                                    const std::vector<DocumentResponses>& documents) {
    RunningLayout layout;
    layout.place(StandardFont::HelveticaBold, 16, 20, customer_report_title(project_name));
    layout.move_down(15);
    for (const DocumentResponses& document : documents) {
        layout.break_below(30);
        layout.place(StandardFont::HelveticaBold, 12, 20,
                     QStringLiteral("Document: ") + document.document_name);
        layout.move_down(10);
        for (const auto& [id, response] : document.responses) {
            layout.break_below(20);
            layout.place(StandardFont::HelveticaBold, 10, 25, QStringLiteral("Punt ") + id + ':');
            layout.move_down(5);
            for (const QString& line : split_lines(response)) {
                layout.break_below(20);
                layout.place(StandardFont::Helvetica, 10, 25, clean_response_line(line));
                layout.move_down(4);
            }
            layout.move_down(4);
        }
    }
    return {layout.page_count(), layout.strings()};
}

QString customer_report_text(const QString& project_name, const std::vector<DocumentResponses>& documents) {
    QString out = QStringLiteral("RESPONSE TO SPECIFICATIONS: ") + project_name + '\n';
    out += QString(40, '=') + QStringLiteral("\n\n");
    for (const DocumentResponses& document : documents) {
        out += QStringLiteral("Document: ") + document.document_name + '\n';
        out += QString(40, '-') + '\n';
        for (const auto& [id, response] : document.responses) {
            out += QStringLiteral("Punt ") + id + QStringLiteral(":\n");
            for (const QString& line : split_lines(response))
                out += QStringLiteral("  ") + clean_response_line(line) + '\n';
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace tallimar
