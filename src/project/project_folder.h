#pragma once

#include <QString>

#include "project/project_info.h"

namespace tallimar {

// The folder that holds the document when it is a project folder, one with a project_config.json
// file in it; empty otherwise.
QString project_folder_of(const QString& document_path);

// Whether two paths name the same folder (links and spellings such as a trailing "/" resolved).
bool same_folder(const QString& a, const QString& b);

// The record of a project folder as it is read: the record, or what is wrong with the file in
// words for the user ("{path}\nline L, column C: ...", the place left out when no one place is to
// blame). A file that cannot be used leaves info with the texts that could be read from it: its
// members that are texts when it is a JSON object, nothing otherwise.
struct ProjectRecord {
    ProjectInfo info = ProjectInfo::empty_record();
    QString fault;
};
ProjectRecord read_project_record(const QString& folder);

// What is wrong with the record file of folder; empty when it can be read, or when there is no file
// of that name (nothing, or a folder).
QString project_record_fault(const QString& folder);

// The status bar's line: "Project: Pumpstation Nord · TR-2026017", the folder's name when the
// record has no name, without the reference when it has none.
QString project_status_text(const QString& folder, const ProjectInfo& info);

}  // namespace tallimar
