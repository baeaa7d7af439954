#pragma once

#include <QString>
#include <QStringList>

#include "files/json.h"

namespace tallimar {

// The five fields of the record, in the order the system writes them.
inline constexpr char key_project_name[] = "Projectname";
inline constexpr char key_internal_ref[] = "Internal ref";
inline constexpr char key_reviewed_by[] = "Reviewed by";
inline constexpr char key_date[] = "Date";
inline constexpr char key_specs[] = "Specs";

// The project info record: an object of texts that keeps a file's own keys and order.
class ProjectInfo {
public:
    static const QStringList& field_keys();  // the five keys above, in order
    static ProjectInfo empty_record();

    // Why value cannot serve as a record (not an object, or a value that is not a text); empty when
    // it can. Every reader of the record may then rely on texts only.
    static QString record_fault(const Json& value);
    // The same checks one at a time, throwing tallimar::Error: value must be an object, and its
    // member key, when present, a text (a missing key gives empty text).
    static void require_object(const Json& value);
    static QString text_member(const Json& object, const QString& key);

    ProjectInfo() = default;
    explicit ProjectInfo(Json object) : data_(std::move(object)) {}

    // The text under key; empty when the record lacks it.
    QString field(const QString& key) const;
    void set_field(const QString& key, const QString& value);

    // The record's own keys in its own order, the five fields and any others a file brought along.
    QStringList keys() const;

    const Json& json() const { return data_; }

private:
    Json data_ = Json::object();
};

}  // namespace tallimar
