/*
 * Finds the comments a renamed or moved document left behind, going by its content and not its
 * name. The document is fingerprinted, the register gives the other names with that fingerprint,
 * and the review folder is searched for a comment file under each. The first candidate that can be
 * read wins, and its points are counted for the note to the user.
 */
#include "project/earlier_names.h"

#include <QDir>
#include <QFileInfo>

#include "files/checked_file.h"
#include "files/json_text.h"
#include "project/document_register.h"
#include "review/naming.h"

namespace tallimar {

namespace {

// The points of a comment file, or -1 when it cannot be read as one.
int points_in(const QString& path) {
    try {
        refuse_linked_review_folder(path, FileRefusal::Access::Read);
        const QByteArray bytes = read_regular_file(path);
        const Json content = read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!content.is_object()) return -1;
        // Counts the objects one level below the page objects: {"1": {"a": {}, "b": {}}, "2":
        // {"c": {}}} gives 3. Values of another kind are passed over.
        int points = 0;
        for (const auto& [page_key, page] : content.items())
            if (page.is_object())
                for (const auto& [id, record] : page.items())
                    if (record.is_object()) ++points;
        return points;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

std::optional<EarlierNameComments> comments_under_earlier_name(const QString& project_folder,
                                                               const QString& document_path,
                                                               const QString& review_folder,
                                                               const QString& internal_ref) {
    const QString name = register_name_of(project_folder, document_path);
    if (name.isEmpty()) return std::nullopt;
    const DocumentRegister documents = read_document_register(project_folder);
    QString fingerprint;
    try {
        // Taken from the file itself, so the document need not be in the register under its
        // present name.
        fingerprint = document_fingerprint(document_path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QStringList earlier_names = documents.names_with_fingerprint(fingerprint);
    if (earlier_names.isEmpty() || (earlier_names.size() == 1 && earlier_names.first() == name))
        return std::nullopt;
    const QDir review(review_folder);
    const QStringList review_names = review.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& earlier : earlier_names) {
        if (earlier == name) continue;
        // A register name may carry a subfolder, as in old/Spec.pdf, but comment files are looked
        // up by Spec.pdf alone.
        const QString earlier_file = QFileInfo(earlier).fileName();
        const QString expected = review_file_name(earlier_file, internal_ref, QStringLiteral(".json"), {});
        QStringList candidates;
        if (review_names.contains(expected)) candidates << expected;
        candidates << comment_files_of_other_references(earlier_file, {earlier_file}, review_names, expected);
        for (const QString& candidate : candidates) {
            const int points = points_in(review.filePath(candidate));
            // Zero points is a find too: only -1 moves on to the next candidate.
            if (points >= 0) return EarlierNameComments{candidate, earlier, points};
        }
    }
    return std::nullopt;
}

QString earlier_name_note(const EarlierNameComments& found) {
    // The last three texts go in with one arg call, so that a %1 within a file name is not taken
    // for a place to fill.
    return QStringLiteral("This document has %1 %2 in %3, made when it was named %4")
        .arg(found.points)
        .arg(found.points == 1 ? QStringLiteral("point") : QStringLiteral("points"), found.file_name,
             found.earlier_name);
}

}  // namespace tallimar
