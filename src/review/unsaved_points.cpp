/*
 * Compares the points shown with those in the comment file and puts the difference into words. One
 * pass over each side finds what the other lacks; neither side is changed.
 */
#include "review/unsaved_points.h"

namespace tallimar {

namespace {

// Every point of a comment-file object with its page key, in the object's order.
template <typename Visit>
void for_each_point(const Json& content, Visit visit) {
    if (!content.is_object()) return;
    for (const auto& [key, page] : content.items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) visit(key, id, record);
    }
}

// Null when the page or the id is absent. The result points into content, so it holds only while
// content lives unchanged.
const Json* point_in(const Json& content, const std::string& key, const std::string& id) {
    if (!content.is_object()) return nullptr;
    const auto page = content.find(key);
    if (page == content.end() || !page->is_object()) return nullptr;
    const auto record = page->find(id);
    return record == page->end() ? nullptr : &*record;
}

QString counted(const QStringList& ids) {
    return ids.size() == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(ids.size());
}

}  // namespace

UnsavedPoints unsaved_points(const Json& shown, const Json& on_disk) {
    UnsavedPoints result;
    for_each_point(shown, [&](const std::string& key, const std::string& id, const Json& record) {
        const Json* saved = point_in(on_disk, key, id);
        // Whole records are compared, so one differing field is enough to list the point.
        if (!saved || *saved != record) result.not_on_disk << QString::fromStdString(id);
    });
    // Looks only for absence, so a changed point is not listed twice. With 3.1 (changed) and 5.2
    // shown, and 3.1 and 4.1 on disk, not_on_disk gets 3.1 and 5.2, only_on_disk gets 4.1.
    for_each_point(on_disk, [&](const std::string& key, const std::string& id, const Json&) {
        if (!point_in(shown, key, id)) result.only_on_disk << QString::fromStdString(id);
    });
    return result;
}

// Empty when nothing differs; otherwise one or two sentences, those about unsaved points first.
QString unsaved_points_text(const UnsavedPoints& points, const QString& file_name) {
    QStringList sentences;
    const QString& ids_sep = QStringLiteral(", ");
    // All values go into one arg call, which fills the places in a single pass: a "%1" within a
    // file name or id stays as it is.
    if (!points.not_on_disk.isEmpty())
        sentences << QStringLiteral("%1 (%2) %3 not saved to %4.")
                         .arg(counted(points.not_on_disk), points.not_on_disk.join(ids_sep),
                              points.not_on_disk.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                              file_name);
    if (!points.only_on_disk.isEmpty())
        sentences << QStringLiteral("%1 holds %2 that %3 not shown here (%4).")
                         .arg(file_name, counted(points.only_on_disk),
                              points.only_on_disk.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                              points.only_on_disk.join(ids_sep));
    return sentences.join(u' ');
}

}  // namespace tallimar
