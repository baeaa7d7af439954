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

// Before the application object exists: the document the command line most likely names, so that
// it can be opened while the window is being built; empty when no argument names a file. Qt's
// own options are still among the arguments, so this is a guess: a wrong one costs only that
// time, as the window opens what parse_command_line() names.
QString document_named_early(const QStringList& arguments);

// The arguments as the application object has them: the program first, Qt's own options already
// taken out.
CommandLine parse_command_line(const QStringList& arguments);

}  // namespace tallimar
