/*
 * Finds a folder's specification files and reads which of them are marked as reviewed. The two
 * sides meet by bare file name: the listing yields the names, and each is looked up as a key in
 * the status object. Reading favours an empty status over an error, so a lookup always has an
 * object to search.
 */
#include "project/spec_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "files/checked_file.h"
#include "project/project_files.h"

namespace tallimar {

bool is_spec_file_name(const QString& name) {
    return name.endsWith(".pdf") || name.endsWith(".docx") || name.endsWith(".txt");
}

QStringList list_spec_files(const QString& folder) {
    QStringList names;
    // QDirIterator hands entries over as the file system lists them, unlike QDir's sorted lists.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        if (is_spec_file_name(name)) names.append(name);
    }
    return names;
}

Json read_spec_status(const QString& folder, QString* refusal) {
    const QString path = QDir(folder).filePath(spec_status_file_name);
    // exists() follows links, so a link to nothing would pass for a missing file. The second test
    // sends it on to the reader, where a refusal can be reported.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return Json::object();
    try {
        Json status = read_json_file(path);
        // Valid JSON of another kind, such as an array, falls through to the empty object at the
        // end.
        if (status.is_object()) return status;
    } catch (const FileRefusal& error) {
        if (refusal) *refusal = error.message_in(folder);
    } catch (const std::exception&) {
        // Unreadable or malformed: every entry starts unchecked.
    }
    return Json::object();
}

bool marks_reviewed(const Json& status, const QString& name) {
    const auto it = status.find(name.toStdString());
    if (it == status.end()) return false;
    // The kind of value decides: 0.0 and "" are unmarked, while 1, "no" and [0] count as reviewed,
    // because content is not interpreted.
    switch (it->type()) {
        case Json::value_t::boolean:
            return it->get<bool>();
        case Json::value_t::number_integer:
            return it->get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return it->get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return it->get<double>() != 0.0;
        case Json::value_t::string:
            return !it->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !it->empty();
        default:
            return false;
    }
}

}  // namespace tallimar
