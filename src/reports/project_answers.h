#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "reports/customer_answers.h"
#include "review/comment_store.h"

namespace tallimar {

// The documents of the project folder that an import of the customer's answers reaches besides the
// open one: the documents the project's reports gather (is_specification_document), in listing
// order, without the superseded ones and without any of the open document's file name.
struct AnswerDocuments {
    QStringList current;
    // A superseded document's name -> the newer revision that supersedes it (superseding_document).
    std::map<QString, QString> superseded;
};

// Throws tallimar::Error when the project folder cannot be listed.
AnswerDocuments answer_documents(const QString& project_path, const QString& open_document_name);

// The answers meant for one document.
struct DocumentAnswers {
    QString document_name;
    CustomerAnswers answers;
};

// The answers split by the document they are for. The first entry is always the open document's:
// the answers that name no document or name it, those that name a document not among documents
// (the matcher takes them to points carried from an earlier revision, or lists them as of another
// document), and everything the source could not read (skipped). Then one entry for each document
// of documents.current that an answer names, in that order: an answer names a document by its file
// name exactly, else in any case (the open document first); an answer naming a superseded document
// goes to the newer revision that supersedes it when that is one of documents.current.
std::vector<DocumentAnswers> answers_by_document(const CustomerAnswers& answers,
                                                 const QString& open_document_name,
                                                 const AnswerDocuments& documents);

// One more than the highest page key of the store ("0", "1" ...), 0 for a store without pages: a page
// count that takes in every page of a comment file whose document is not open.
int page_count_of(const CommentStore& store);

}  // namespace tallimar
