#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tallimar {

// What the command line asks for: run (with a document to open, or none), print a text and end, or
// end with an error.
struct CommandLine {
    enum class Action { Run, Print, Fail };
    Action action = Action::Run;
    // Printed to standard output (Print) or standard error (Fail).
    QString text;
    // The document to open, as an absolute path; empty for none.
    QString file;
};

// The application's name and version as --version prints them ("Tallimar E 2.02"); set before
// the command line is read.
void set_application_identity();

// Before the application object exists, so that they need no display: --help and --version. The
// arguments still hold Qt's own options (-platform offscreen ...), which are left alone here.
std::optional<CommandLine> early_command_line_answer(const QStringList& arguments);

// The arguments as the application object has them: the program first, Qt's own options already
// taken out.
CommandLine parse_command_line(const QStringList& arguments);

}  // namespace tallimar
