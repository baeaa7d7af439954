#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "files/json.h"

namespace tallimar {

// The project's document register, a file in the project folder beside the project record, where
// colleagues on the shared folder see it. It knows each document of the project by its name relative
// to the project folder:
//   {"documents": {"Spec_Electrical.pdf": {"fingerprint": "...", "superseded_by": "Spec_B.pdf"}}}
// "fingerprint" tells the document's content apart from others' (document_fingerprint), so that a
// document renamed or moved is known again; "superseded_by" names the newer revision its review was
// carried to, and keeps the older one out of the project's reports. Members it does not know are
// kept as they are.
inline constexpr char document_register_file_name[] = ".tallimar_documents.json";

class DocumentRegister {
public:
    DocumentRegister();
    // The content of a register file; throws tallimar::Error when it is not an object, or its
    // "documents" member is not one.
    explicit DocumentRegister(Json content);

    const Json& json() const { return content_; }
    // Empty for a name the register does not hold, or one without that member.
    QString fingerprint(const QString& name) const;
    QString superseded_by(const QString& name) const;
    // The names recorded with that fingerprint, in the register's order.
    QStringList names_with_fingerprint(const QString& fingerprint) const;

    void set_fingerprint(const QString& name, const QString& fingerprint);
    // An empty newer name takes the document back into the reports.
    void set_superseded_by(const QString& name, const QString& newer);

private:
    Json& entry(const QString& name);
    const Json* find(const QString& name) const;
    Json content_;
};

// The register of the project folder: empty when there is none. One that is refused (a link, a
// special file, one too large) or cannot be read counts as empty too, and leaves what is wrong in
// *fault when given: the register only ever leaves documents out, so an unreadable one leaves none out.
DocumentRegister read_document_register(const QString& project_folder, QString* fault = nullptr);

// Changes the register of the project folder: under a lock file beside it, so that two windows
// changing it at one time both keep their entries, the file is read again, changed and written back
// atomically. A file that cannot be read is kept as a ".bak" copy beside it and started afresh.
// Throws tallimar::Error when the lock cannot be had in time or the file cannot be written.
void update_document_register(const QString& project_folder,
                              const std::function<void(DocumentRegister&)>& change);

// The lock file update_document_register takes.
QString document_register_lock_path(const QString& project_folder);

// What tells a document's content apart, cheap enough for the window's thread even for a document
// of hundreds of megabytes: SHA-256 over the file's size and its first and last mebibyte, as
// "v1:{hex}". Two revisions of a specification differ within those (their text, their page count or
// their size); a copy under another name has the same. Throws tallimar::Error when the file cannot
// be read.
QString document_fingerprint(const QString& path);

// The document's name in the register: its path relative to the project folder, with "/"; empty
// when it lies outside the folder.
QString register_name_of(const QString& project_folder, const QString& document_path);

// The newer revision that supersedes the document name, when the register says so and that newer
// document is still there in the project folder; empty otherwise. A newer revision deleted or renamed
// since lets the older one count again, so that its responses never vanish from the reports unseen.
QString superseding_document(const DocumentRegister& documents, const QString& project_folder,
                             const QString& name);

}  // namespace tallimar
