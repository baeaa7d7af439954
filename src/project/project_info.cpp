#include "project/project_info.h"

namespace tallimar {

const QStringList& ProjectInfo::field_keys() {
    static const QStringList keys{"Projectname", "Internal ref", "Reviewed by", "Date", "Specs"};
    return keys;
}

ProjectInfo ProjectInfo::empty_record() {
    ProjectInfo info;
    for (const QString& key : field_keys()) info.set_field(key, QString());
    return info;
}

QString ProjectInfo::field(const QString& key) const {
    const auto it = data_.find(key.toStdString());
    if (it == data_.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

void ProjectInfo::set_field(const QString& key, const QString& value) {
    data_[key.toStdString()] = value.toStdString();
}

}  // namespace tallimar
