/*
 * Sorts the answers of one import by the document they are for. answer_documents first lists the
 * project's other documents, current and superseded; answers_by_document then resolves each
 * answer's document name against that list and collects the answers per document. An empty name
 * stands for the open document throughout, which is also where names that match nothing end up.
 * page_count_of works on its own, from the page keys of a comment store.
 */
#include "reports/project_answers.h"

#include <charconv>
#include <string>

#include "project/document_register.h"
#include "reports/customer_report.h"

namespace tallimar {

namespace {

// No specification has more pages; a page key beyond it in a file that came back is not a page.
constexpr int most_pages = 100000;

// The document of documents.current that an answer naming name is for; empty for the open one.
QString document_for(const QString& name, const QString& open_document_name,
                     const AnswerDocuments& documents) {
    if (name.isEmpty() || name == open_document_name) return QString();
    // An exact match wins over the open document in another case: with "Spec.pdf" open and
    // "spec.pdf" in current, "spec.pdf" goes to the latter and "SPEC.pdf" to the open one.
    if (documents.current.contains(name)) return name;
    if (name.compare(open_document_name, Qt::CaseInsensitive) == 0) return QString();
    for (const QString& candidate : documents.current)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) return candidate;
    // current never holds the open document when it comes from answer_documents, so a name
    // superseded by the open document passes this loop and gets the empty result, which means the
    // open document.
    for (const auto& [old_name, newer] : documents.superseded)
        if (old_name.compare(name, Qt::CaseInsensitive) == 0 && documents.current.contains(newer))
            return newer;
    return QString();
}

}  // namespace

AnswerDocuments answer_documents(const QString& project_path, const QString& open_document_name) {
    AnswerDocuments documents;
    const DocumentRegister document_register = read_document_register(project_path);
    for (const QString& name : unsorted_listing(project_path)) {
        if (!is_specification_document(name) || name == open_document_name) continue;
        const QString newer = superseding_document(document_register, project_path, name);
        if (newer.isEmpty())
            documents.current << name;
        else
            documents.superseded[name] = newer;
    }
    return documents;
}

std::vector<DocumentAnswers> answers_by_document(const CustomerAnswers& answers,
                                                 const QString& open_document_name,
                                                 const AnswerDocuments& documents) {
    std::vector<DocumentAnswers> split(1);
    split[0].document_name = open_document_name;
    split[0].answers.skipped = answers.skipped;
    std::map<QString, std::size_t> entry_of;  // a document of documents.current -> its entry in split
    const auto entry_for = [&](const QString& name) -> DocumentAnswers& {
        if (name.isEmpty()) return split[0];
        // The 0 is a placeholder: only a name's first answer has added set and gets the index of
        // the entry about to be appended. Indices are kept because push_back may move the entries;
        // for the same reason the returned reference must be used before the next call.
        auto [at, added] = entry_of.emplace(name, 0);
        if (added) {
            at->second = split.size();
            split.push_back({name, {}});
        }
        return split[at->second];
    };
    for (const CustomerAnswer& answer : answers.answers) {
        entry_for(document_for(answer.document, open_document_name, documents))
            .answers.answers.push_back(answer);
    }
    // The documents in the project's order, the open one first.
    std::vector<DocumentAnswers> ordered;
    ordered.push_back(std::move(split[0]));
    // document_for returns only an empty name or one out of current, so this walk reaches every
    // entry made above.
    for (const QString& name : documents.current)
        if (const auto at = entry_of.find(name); at != entry_of.end())
            ordered.push_back(std::move(split[at->second]));
    return ordered;
}

int page_count_of(const CommentStore& store) {
    const Json& content = store.json();
    if (!content.is_object()) return 0;
    int count = 0;
    for (const auto& [key, value] : content.items()) {
        int index = -1;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be a number in its one proper spelling: "12a" stops short of the end,
        // and "007" reads as 7 but is not the key of page 7. Keys "0", "4" and "notes" give a
        // count of 5.
        if (error != std::errc() || end != key.data() + key.size() || index < 0 || index >= most_pages ||
            CommentStore::page_key(index) != key)
            continue;
        count = std::max(count, index + 1);
    }
    return count;
}

}  // namespace tallimar
