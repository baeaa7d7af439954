#pragma once

#include <QString>
#include <optional>

namespace tallimar {

// A comment file that a document left under a name it had before it was renamed or moved.
struct EarlierNameComments {
    QString file_name;     // in the review folder
    QString earlier_name;  // the document's name then, as the register holds it
    int points = 0;
};

// For a document whose own comment file is missing: the comment file, in review_folder, of a document
// the project's register knows by another name with the same fingerprint (document_register.h), the
// file the naming rule gives that name for internal_ref first, then one of that name under another
// reference. None when the document lies outside the project folder, the register knows no such
// name, or none of their comment files can be read as one.
std::optional<EarlierNameComments> comments_under_earlier_name(const QString& project_folder,
                                                               const QString& document_path,
                                                               const QString& review_folder,
                                                               const QString& internal_ref);

// "This document has 3 points in Spec_Electrical_TR-1.json, made when it was named Spec_Electrical.pdf"
QString earlier_name_note(const EarlierNameComments& found);

}  // namespace tallimar
