#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/paths.h"

namespace tallimar {

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;

    Parser() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(
            "Review technical specification PDFs: click the spots that need a remark, and each becomes a "
            "numbered review point saved in the document's comment file.");
        parser.addPositionalArgument("FILE.pdf", "The PDF document to open, as \"Open PDF\" would.",
                                     "[FILE.pdf]");
        // Qt's own options are single-dash words (-platform, -style, -reverse): read as one option
        // each, never as a cluster of short ones that could spell -v or -h.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    }
};

QString version_text() {
    return QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n';
}

// A file manager may hand over a file: URL rather than a path.
QString absolute_document_path(const QString& argument) {
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

void set_application_identity() {
    QCoreApplication::setApplicationName("Tallimar");
    QCoreApplication::setApplicationVersion(version);
}

std::optional<CommandLine> early_command_line_answer(const QStringList& arguments) {
    Parser p;
    // Unknown options here are Qt's own, which the application object takes later.
    p.parser.parse(arguments);
    if (p.parser.isSet(p.help)) {
        // With no application object yet, Qt cannot name the program in the usage line.
        QString text = p.parser.helpText();
        text.replace("<executable_name>", arguments.value(0, "tallimar"));
        return CommandLine{CommandLine::Action::Print, text, {}};
    }
    if (p.parser.isSet(p.version)) return CommandLine{CommandLine::Action::Print, version_text(), {}};
    return std::nullopt;
}

QString document_named_early(const QStringList& arguments) {
    Parser p;
    p.parser.parse(arguments);
    const QStringList files = p.parser.positionalArguments();
    if (files.isEmpty() || files.last().isEmpty()) return {};
    const QString path = absolute_document_path(files.last());
    return QFileInfo(path).isFile() ? path : QString();
}

CommandLine parse_command_line(const QStringList& arguments) {
    Parser p;
    const QString program = QFileInfo(arguments.value(0, "tallimar")).fileName();
    const auto fail = [&](const QString& message) {
        return CommandLine{
            CommandLine::Action::Fail,
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, message),
            {}};
    };
    if (!p.parser.parse(arguments)) return fail(p.parser.errorText());
    if (p.parser.isSet(p.help)) return CommandLine{CommandLine::Action::Print, p.parser.helpText(), {}};
    if (p.parser.isSet(p.version)) return CommandLine{CommandLine::Action::Print, version_text(), {}};
    const QStringList files = p.parser.positionalArguments();
    if (files.size() > 1) return fail("one document at a time: " + files.join(' '));
    if (files.isEmpty() || files.first().isEmpty()) return {};
    return CommandLine{CommandLine::Action::Run, {}, absolute_document_path(files.first())};
}

}  // namespace tallimar
