#pragma once

#include <QString>
#include <array>
#include <vector>

#include "review/comment_store.h"
#include "review/point_status.h"

namespace tallimar {

using StatusCounts = std::array<int, std::size(all_statuses)>;

struct DocumentOverview {
    QString document;  // the file name, as the project folder lists it
    bool reviewed = false;
    StatusCounts counts{};  // by status, in the order of all_statuses
    int total = 0;
    // The newer revision its review was carried to (project/document_register.h); such a document is
    // listed with its points but left out of the totals.
    QString superseded_by;
};

struct ProjectOverview {
    std::vector<DocumentOverview> documents;
    StatusCounts totals{};
    int total = 0;
};

// Every specification file of the project folder, in listing order, with its points by status (from
// its comment file; none without one) and its reviewed mark. The document open_document (a file
// name) counts the points of open_store instead of its file, which the last change may not have
// reached yet. Superseded documents do not count in the totals. Throws tallimar::Error where the customer
// report does.
ProjectOverview project_overview(const QString& project_path, const QString& internal_ref,
                                 const QString& open_document = QString(),
                                 const CommentStore* open_store = nullptr);

}  // namespace tallimar
