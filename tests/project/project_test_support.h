#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>
#include <functional>

#include "app/main_window.h"
#include "dialog_driving.h"
#include "project/project_setup_dialog.h"

namespace tallimar::test {

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

inline QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct StartOutcome {
    bool folder_asked = false;
    QString folder_title;
    bool dialog_shown = false;
};

// Clicks "Start Project". first_folder answers the first-use folder question (a null text expects
// none, an empty one cancels it); in_dialog runs inside the setup dialog and must close it.
inline StartOutcome start_project(PDFViewer& viewer, const QString& first_folder,
                                  std::function<void(ProjectSetupDialog*)> in_dialog) {
    StartOutcome outcome;
    auto folder_answer = choose_folder(first_folder, &outcome.folder_title);
    if (first_folder.isNull()) folder_answer->cancelled = true;
    // A check that fails inside the dialog must not leave it open.
    auto dialog_answer = when_modal_of<ProjectSetupDialog>([in_dialog](ProjectSetupDialog* dialog) {
        in_dialog(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    find_button(&viewer, "Start Project")->click();
    folder_answer->cancelled = dialog_answer->cancelled = true;
    outcome.folder_asked = folder_answer->answered;
    outcome.dialog_shown = dialog_answer->answered;
    return outcome;
}

inline void save_and_start(ProjectSetupDialog* dialog) { find_button(dialog, "Save and Start")->click(); }

}  // namespace tallimar::test
