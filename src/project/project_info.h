#pragma once

#include <QString>
#include <QStringList>

#include "files/json.h"

namespace tallimar {

// The project info record: an object of texts that keeps a file's own keys and order.
class ProjectInfo {
public:
    static const QStringList& field_keys();  // "Projectname", "Internal ref", "Reviewed by", "Date", "Specs"
    static ProjectInfo empty_record();

    ProjectInfo() = default;
    explicit ProjectInfo(Json object) : data_(std::move(object)) {}

    // The text under key; empty when the record lacks it.
    QString field(const QString& key) const;
    void set_field(const QString& key, const QString& value);

    const Json& json() const { return data_; }

private:
    Json data_ = Json::object();
};

}  // namespace tallimar
