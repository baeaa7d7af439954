#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "project/project_info.h"

namespace tallimar {

// A table for a one-sheet workbook: the header, then the rows' cells under it.
struct WorkbookTable {
    QString sheet_name;  // at most 31 characters
    QStringList header;
    std::vector<QStringList> rows;
    int number_column = -1;  // a column whose cells are whole numbers, written as numbers so they sort
    int narrow_column = -1;  // a column kept narrow and unwrapped, its text cut off at the column's edge
};

// The table as an .xlsx workbook: the header row bold and frozen, with a filter; columns as wide as
// their content (long texts wrapped within a limit), each row as high as its wrapped text (at most
// the 409 points a row can have). The project's name, internal reference, reviewer and date are the
// workbook's title, subject, author and comments. Every cell is text, never a formula. Throws
// tallimar::Error.
QByteArray table_workbook(const WorkbookTable& table, const ProjectInfo& project);

}  // namespace tallimar
