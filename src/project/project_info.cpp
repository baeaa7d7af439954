/*
 * Turns project records between JSON and Qt text, with the rules for what counts as a usable
 * record. The checks throw on the first thing wrong, and the fault query catches that and hands
 * back the words. Reading a field from a record already held is lenient and never throws for a
 * value of the wrong kind.
 */
#include "project/project_info.h"

#include "base/error.h"

namespace tallimar {

const QStringList& ProjectInfo::field_keys() {
    static const QStringList keys{key_project_name, key_internal_ref, key_reviewed_by, key_date, key_specs};
    return keys;
}

ProjectInfo ProjectInfo::empty_record() {
    ProjectInfo info;
    for (const QString& key : field_keys()) info.set_field(key, QString());
    return info;
}

QString ProjectInfo::record_fault(const Json& value) {
    try {
        require_object(value);
        // Called only for its throw, the text itself being dropped. The first bad member ends the
        // loop: {"Date": 5} gives the fault that the value of "Date" is not a text.
        for (const auto& [key, member] : value.items()) text_member(value, QString::fromStdString(key));
    } catch (const Error& fault) {
        return QString::fromStdString(fault.what());
    }
    return QString();
}

void ProjectInfo::require_object(const Json& value) {
    if (!value.is_object()) throw Error("the configuration is not a JSON object");
}

QString ProjectInfo::text_member(const Json& object, const QString& key) {
    const auto it = object.find(key.toStdString());
    if (it == object.end()) return QString();
    if (!it->is_string()) throw Error(QString("the value of \"%1\" is not a text").arg(key).toStdString());
    return QString::fromStdString(it->get<std::string>());
}

QString ProjectInfo::field(const QString& key) const {
    const auto it = data_.find(key.toStdString());
    if (it == data_.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

void ProjectInfo::set_field(const QString& key, const QString& value) {
    data_[key.toStdString()] = value.toStdString();
}

QStringList ProjectInfo::keys() const {
    QStringList result;
    for (const auto& [key, member] : data_.items()) result.append(QString::fromStdString(key));
    return result;
}

}  // namespace tallimar
