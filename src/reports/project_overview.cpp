/*
 * Builds the table of a project's specification files with their points counted by status. The
 * comment files, reviewed marks and register are each read once, then every listed file is matched
 * with them by name. The open document is counted from its store in memory when one is given.
 * Totals are summed per document as the list is built.
 */
#include "reports/project_overview.h"

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <map>

#include "project/document_register.h"
#include "project/spec_files.h"
#include "reports/customer_report.h"
#include "review/document_points.h"

namespace tallimar {

namespace {

// Comment files are read without their documents: every page key that is a page index counts.
constexpr int any_page_count = std::numeric_limits<int>::max() / 2;

void count(const CommentStore& store, DocumentOverview& document) {
    for (const PagePoints& page : document_points(store, any_page_count))
        for (const DocumentPoint& point : page.points) {
            // counts is indexed by the status value itself, so the values of PointStatus must run
            // from 0 in the order of all_statuses.
            ++document.counts[std::size_t(point.status)];
            ++document.total;
        }
}

}  // namespace

ProjectOverview project_overview(const QString& project_path, const QString& internal_ref,
                                 const QString& open_document, const CommentStore* open_store) {
    std::map<QString, const Json*> comment_files;
    const ProjectCommentFiles files = gather_comment_files(project_path, internal_ref);
    // The map only points into files.documents, so files must stay alive and unchanged until the
    // loop below is done.
    for (const DocumentCommentFile& file : files.documents) comment_files[file.document_name] = &file.content;
    const Json status = read_spec_status(project_path);
    const DocumentRegister document_register = read_document_register(project_path);
    ProjectOverview overview;
    for (const QString& name : list_spec_files(project_path)) {
        DocumentOverview document{name,
                                  marks_reviewed(status, name),
                                  {},
                                  0,
                                  superseding_document(document_register, project_path, name)};
        if (open_store && name == open_document)
            count(*open_store, document);
        else if (const auto it = comment_files.find(name); it != comment_files.end())
            count(CommentStore(*it->second), document);
        // Listed before the totals are touched: an old revision with 4 points and its successor
        // with 5 add 5 to the total, so carried points are not counted twice.
        if (!document.superseded_by.isEmpty()) {
            overview.documents.push_back(std::move(document));
            continue;
        }
        for (std::size_t i = 0; i < document.counts.size(); ++i) overview.totals[i] += document.counts[i];
        overview.total += document.total;
        overview.documents.push_back(std::move(document));
    }
    return overview;
}

}  // namespace tallimar
