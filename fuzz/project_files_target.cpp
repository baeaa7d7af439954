// The readers of the two project files on any bytes, both given the same file: project_config.json
// through read_json_file and the record checks that the setup commands run on it, and
// .spec_status.json through read_spec_status, which never fails and gives an object. What reads
// must write in the project file form (pure ASCII) and read back as the same value.
#include <optional>

#include "base/error.h"
#include "files/json_text.h"
#include "fuzz/fuzz_support.h"
#include "project/project_files.h"
#include "project/project_folder.h"
#include "project/project_info.h"
#include "project/spec_files.h"

using namespace tallimar;

namespace {

void check_record(const Json& config) {
    const QString fault = ProjectInfo::record_fault(config);
    // The setup dialog's field-by-field reading must fail exactly when the record has a fault.
    bool field_failed = false;
    try {
        ProjectInfo::require_object(config);
        for (const auto& [key, member] : config.items())
            (void)ProjectInfo::text_member(config, QString::fromStdString(key));
        for (const QString& key : ProjectInfo::field_keys()) (void)ProjectInfo::text_member(config, key);
    } catch (const Error&) {
        field_failed = true;
    }
    fuzz::require(field_failed == !fault.isEmpty(), "a record fault is found however it is read");
    if (!fault.isEmpty()) return;

    const ProjectInfo info(config);
    fuzz::require(info.keys().size() == qsizetype(config.size()), "the record keeps every key");
    for (const QString& key : ProjectInfo::field_keys()) (void)info.field(key);
}

void check_written_form(const Json& value) {
    const QByteArray text = project_file_text(value);
    for (const char c : text) fuzz::require(static_cast<unsigned char>(c) < 0x80, "project files are ASCII");
    Json back;
    try {
        back = read_json_text(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const JsonError&) {
        fuzz::require(false, "a written project file reads back");
    }
    fuzz::require(back == value, "a written project file reads back as the same value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString config_path = fuzz::write_input(project_config_file_name, data, size);
    fuzz::write_input(spec_status_file_name, data, size);

    std::optional<Json> config;
    try {
        config = read_json_file(config_path);
    } catch (const JsonError&) {
    }

    const Json status = read_spec_status(fuzz::scratch_folder());
    fuzz::require(status.is_object(), "the review status is always an object");
    fuzz::require(status == (config && config->is_object() ? *config : Json::object()),
                  "the review status is the file's object, or empty");
    for (const auto& [name, mark] : status.items())
        (void)marks_reviewed(status, QString::fromStdString(name));

    // The record as a project folder is opened: a fault exactly when the file is no record of
    // texts, and otherwise the file's own record; what could be read of a faulty one is texts.
    const ProjectRecord record = read_project_record(fuzz::scratch_folder());
    const bool usable = config && ProjectInfo::record_fault(*config).isEmpty();
    fuzz::require(record.fault.isEmpty() == usable, "the record's fault is found when it is opened");
    fuzz::require(!usable || record.info.json() == *config, "a usable record is taken as it is");
    for (const auto& [key, value] : record.info.json().items())
        fuzz::require(value.is_string(), "what is read of a record is texts");

    if (!config) return 0;
    check_record(*config);
    check_written_form(*config);
    return 0;
}
