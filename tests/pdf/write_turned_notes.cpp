// Writes the turned-page note documents into a folder, with "notes.json" listing each note and its
// point, for checking them in readers that are no part of the build (scripts/check-notes-pdfjs).
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>
#include <exception>

#include "turned_notes.h"

// Returns 2 for a wrong call, 1 when a folder or file cannot be written, and 0 on success, so a
// calling script can tell them apart.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        // An existing folder counts as success here, so the program can be run again on the same
        // one.
        if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
        QJsonArray notes;
        for (const tallimar::test::TurnedNoteCase& turned : tallimar::test::turned_note_cases()) {
            const QString path = tallimar::test::write_turned_note_case(folder, turned);
            // Only the bare file name is recorded, which keeps the list valid when the folder is
            // moved. Pages count from 0.
            notes.append(QJsonObject{{"name", QString::fromLatin1(turned.name)},
                                     {"file", QFileInfo(path).fileName()},
                                     {"page", 0},
                                     {"id", QString::fromLatin1(tallimar::test::turned_note_id)},
                                     {"norm_x", turned.norm_x},
                                     {"norm_y", turned.norm_y}});
        }
        // The list is written after the documents it names, and it replaces an earlier one only at
        // the commit, so a failure leaves the old list whole.
        QSaveFile manifest(QDir(folder).filePath("notes.json"));
        const QByteArray json = QJsonDocument(notes).toJson();
        if (!manifest.open(QIODevice::WriteOnly) || manifest.write(json) != json.size() || !manifest.commit())
            throw std::runtime_error("cannot write " + manifest.fileName().toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
