#include "review/point_key.h"

#include <QCryptographicHash>
#include <QUuid>

#include "files/json_text.h"

namespace tallimar {

namespace {

// The namespace of the derived keys (a version 5 UUID over page, id and content).
const QUuid derived_key_namespace = QUuid::fromString(u"{6f3a2c1e-5b7d-4e8a-9c0f-2d4b6a8e1c3f}");

}  // namespace

std::string point_key_text(const Json& record) {
    if (!record.is_object()) return {};
    const auto it = record.find(point_key_name::key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QString point_key(const Json& record) { return QString::fromStdString(point_key_text(record)); }

QString new_point_key() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString derived_point_key(std::string_view page_key, std::string_view id, const Json& record) {
    QByteArray data;
    data.append(page_key.data(), qsizetype(page_key.size()));
    data.append('\0');
    data.append(id.data(), qsizetype(id.size()));
    data.append('\0');
    data.append(QByteArray::fromStdString(write_json_text(record, JsonEscaping::KeepNonAscii, "\n")));
    return QUuid::createUuidV5(derived_key_namespace, data).toString(QUuid::WithoutBraces);
}

std::unordered_map<std::string, PointPlace> point_places(const Json& store) {
    std::unordered_map<std::string, PointPlace> places;
    if (!store.is_object()) return places;
    for (const auto& [page_key, page] : store.items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) continue;
            std::string key = point_key_text(record);
            if (key.empty()) key = derived_point_key(page_key, id, record).toStdString();
            places.emplace(std::move(key), PointPlace{page_key, id});
        }
    }
    return places;
}

int give_point_keys(Json& store) {
    if (!store.is_object()) return 0;
    int given = 0;
    for (auto& [page_key, page] : store.items()) {
        if (!page.is_object()) continue;
        for (auto& [id, record] : page.items()) {
            if (!record.is_object() || !point_key_text(record).empty()) continue;
            // Another value under the key (not a text) is kept where it stands: nothing read is lost,
            // and the point is known by its derived key in this window only.
            if (record.contains(point_key_name::key)) continue;
            record[point_key_name::key] = derived_point_key(page_key, id, record).toStdString();
            ++given;
        }
    }
    return given;
}

}  // namespace tallimar
