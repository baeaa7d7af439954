/*
 * Turns word-processor and text files into PDFs by running LibreOffice without a window, and keeps
 * the results in a cache folder. The source is read into memory once, and the hash of those bytes
 * names the cached PDF, so the same content is not converted again while its PDF is there. On a
 * miss, converted_pdf takes a lock, prepares a separate LibreOffice profile, writes a private copy
 * of the bytes, runs the program on it and renames the checked result into the cache. The helpers
 * report failure by throwing ConversionError through fail, with a kind and a message for the user.
 */
#include "pdf/office_conversion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace tallimar::pdf {

namespace {

using Kind = ConversionError::Kind;

// How often a running conversion looks at its time limit and at the user's Cancel.
constexpr int poll_ms = 50;
// Bumped when the way a kind is converted changes, so that older PDFs in the cache are not reused.
constexpr char conversion_version[] = "1";
// Text files are shown in LibreOffice's text import, in a monospaced font that Tallimar's package
// installs, from the UTF-8 copy made of them.
constexpr char text_import_filter[] = "--infilter=Text (encoded):UTF8,LF,Liberation Mono,";

// Macros of a document never run: the profile that LibreOffice starts with forbids them.
constexpr char profile_settings[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
</oor:items>
)";
// What prepare_profile searches for in an existing profile. It must also occur in
// profile_settings, or the profile would be rebuilt for each conversion.
constexpr char macro_setting_name[] = "DisableMacrosExecution";

// Does not return, so code after a failed check may rely on what was checked.
[[noreturn]] void fail(Kind kind, const QString& message) {
    throw ConversionError(kind, message.toStdString());
}

// Messages name the file without its folders.
QString name_of(const QString& path) { return QFileInfo(path).fileName(); }

// What follows the last dot, in lower case: "Report.DOCX" gives "docx". The cache name, the list
// of kinds and the test for text files all compare this form.
QString extension_of(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// The source's bytes, read once: what is hashed is what is converted, however the file changes.
QByteArray read_source(const QString& source, qint64 limit) {
    const QFileInfo info(source);
    // Stops folders and devices before they are opened. A path that does not exist goes on to
    // open, whose error text then tells the reason.
    if (info.exists() && !info.isFile())
        fail(Kind::Unreadable,
             QStringLiteral("\"%1\" is not a file that can be opened.").arg(name_of(source)));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        fail(Kind::Unreadable,
             QStringLiteral("\"%1\" could not be read: %2. Check that the file is there and "
                            "that you may read it.")
                 .arg(name_of(source), file.errorString()));
    // Refuses a large file before any of it is loaded into memory. In the message, limit >> 20
    // turns bytes into whole MB: 104857600 gives 100.
    if (file.size() > limit)
        fail(Kind::TooLarge,
             QStringLiteral("\"%1\" is larger than %2 MB and is not converted. Save it as a PDF "
                            "in its own program and open that instead.")
                 .arg(name_of(source))
                 .arg(limit >> 20));
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        fail(Kind::TooLarge,
             QStringLiteral("\"%1\" is larger than %2 MB and is not converted. Save it as a PDF "
                            "in its own program and open that instead.")
                 .arg(name_of(source))
                 .arg(limit >> 20));
    // A read that fails midway returns the bytes it got. Without this check they would be hashed
    // and converted as if they were the whole file.
    if (file.error() != QFileDevice::NoError)
        fail(Kind::Unreadable,
             QStringLiteral("\"%1\" could not be read: %2.").arg(name_of(source), file.errorString()));
    return bytes;
}

// The name holds hash, extension and version. The extension counts because the same bytes are
// converted differently as txt than as rtf; the path does not, so a copy elsewhere finds the same
// PDF.
QString cache_name(const QByteArray& bytes, const QString& extension) {
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash) + u'-' + extension + u'-' + QLatin1String(conversion_version) +
           QStringLiteral(".pdf");
}

QString find_program(const OfficeConversion& settings) {
    // A program set explicitly is the only one considered: when it cannot be run the result is
    // empty, and the search path is not tried instead.
    if (!settings.program.isEmpty()) {
        const QFileInfo program(settings.program);
        return program.isFile() && program.isExecutable() ? program.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// The profile LibreOffice runs with: Tallimar's own, so that a LibreOffice the user has open is not
// disturbed and no setting of the user's lets a macro run. A profile whose macro setting is gone is
// made anew.
QString prepare_profile(const QString& cache_folder) {
    // The caller must hold the profile lock, since a profile in use by another conversion could
    // otherwise be deleted here.
    const QString profile = QDir(cache_folder).filePath(QStringLiteral("office-profile"));
    const QString settings_path = profile + QStringLiteral("/user/registrymodifications.xcu");
    QFile settings(settings_path);
    if (settings.open(QIODevice::ReadOnly)) {
        if (settings.read(qint64(16) << 20).contains(macro_setting_name)) return profile;
        // Closed before the folder that holds it is removed.
        settings.close();
    }
    // Removes the whole profile and not just the settings file, so nothing left in it is mixed
    // with the new settings.
    QDir(profile).removeRecursively();
    if (!QDir().mkpath(profile + QStringLiteral("/user")))
        fail(Kind::Failed, QStringLiteral("The folder for conversions could not be made in %1.")
                               .arg(QDir::toNativeSeparators(cache_folder)));
    // The settings appear under their name at commit, in full or not at all.
    QSaveFile out(settings_path);
    const QByteArray text(profile_settings);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        fail(Kind::Failed, QStringLiteral("The settings for conversions could not be written in %1.")
                               .arg(QDir::toNativeSeparators(profile)));
    return profile;
}

// The copy LibreOffice reads: a fixed name in a private folder, so that nothing of the source's
// name reaches its command line. A text file is handed over as UTF-8.
QString write_private_copy(const QString& folder, const QString& extension, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(QStringLiteral("source.") + extension);
    // The decoded text also has plain LF line ends, which, with UTF-8, is what text_import_filter
    // announces.
    const QByteArray content = extension == QLatin1String("txt") ? decode_text_file(bytes).toUtf8() : bytes;
    QFile out(path);
    // NewOnly refuses a name that already exists, so the copy never overwrites a file. The flush
    // brings out a full disk here, where it can be reported, and not when the file closes.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(content) != content.size() ||
        !out.flush())
        fail(Kind::Failed, QStringLiteral("A copy for the conversion could not be written in %1: %2.")
                               .arg(QDir::toNativeSeparators(folder), out.errorString()));
    return path;
}

void end_process(QProcess& process) {
#ifdef Q_OS_UNIX
    // LibreOffice's starter runs the office as a child of its own: the whole group goes.
    if (process.processId() > 0) ::kill(-pid_t(process.processId()), SIGKILL);
#endif
    // Reaches the starter itself, and is the only kill where there are no process groups. The wait
    // that follows gives it up to five seconds to be gone before its folder is removed.
    process.kill();
    process.waitForFinished(5000);
}

// Returns once the program has ended, whether or not it made a PDF: the exit code is not looked
// at, and converted_pdf judges by the file. Throws when the program does not start, the user
// cancels or the time is up.
void run_office(const QString& program, const QString& profile, const QString& folder, const QString& input,
                const QString& source, const OfficeConversion& settings,
                const std::function<bool()>& cancelled) {
    // LibreOffice takes the profile as a URL, so the path is encoded; a space in it becomes %20.
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
    };
    // Without a named filter LibreOffice would have to guess the encoding of a text file. The
    // other kinds are left to its own detection.
    if (extension_of(input) == QLatin1String("txt")) arguments << QString::fromLatin1(text_import_filter);
    // The result gets the input's base name in this folder, so "source.docx" becomes "source.pdf",
    // the name converted_pdf looks for.
    arguments << QStringLiteral("--convert-to") << QStringLiteral("pdf") << QStringLiteral("--outdir")
              << folder << input;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With the null device as input, the program cannot wait for someone to type.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // Runs in the child before the program starts and makes it the leader of a new process group,
    // whose number is its own process id. end_process relies on this to reach the children too,
    // and without it the negative id would name no group of ours.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    process.start();
    if (!process.waitForStarted(10'000))
        fail(Kind::Missing, QStringLiteral("LibreOffice could not be started to open \"%1\": %2. Install the "
                                           "package %3 and open the file again.")
                                .arg(name_of(source), process.errorString(), QLatin1String(office_package)));
    QElapsedTimer running;
    // Starts after the launch, so neither the wait for the lock nor the start counts towards the
    // time limit.
    running.start();
    QByteArray output;
    // Each round waits up to poll_ms for the end, then empties the output so that it does not pile
    // up in QProcess, then looks at Cancel and the time. Cancel therefore takes effect after about
    // 50 ms.
    while (!process.waitForFinished(poll_ms)) {
        // What LibreOffice says is only kept for the log line, and only so much of it.
        if (output.size() < 64 * 1024)
            output += process.readAll();
        else
            process.readAll();
        // waitForFinished also returns false for a process that has already ended, so the state is
        // asked as well; otherwise the loop would run on to the time limit.
        if (process.state() == QProcess::NotRunning) break;
        // An empty function means that the conversion cannot be cancelled. It is called on the
        // converting thread and should return quickly, as it holds up the loop.
        if (cancelled && cancelled()) {
            end_process(process);
            fail(Kind::Cancelled,
                 QStringLiteral("The conversion of \"%1\" was cancelled.").arg(name_of(source)));
        }
        if (running.elapsed() > settings.time_limit_ms) {
            end_process(process);
            fail(Kind::TooLong,
                 QStringLiteral("The conversion of \"%1\" took longer than %2 seconds and was "
                                "ended. Save the file as a PDF in its own program and open that "
                                "instead.")
                     .arg(name_of(source))
                     .arg(settings.time_limit_ms / 1000.0, 0, 'g', 3));
        }
    }
#ifdef Q_OS_UNIX
    // Nothing of the conversion outlives it.
    if (process.processId() > 0) ::kill(-pid_t(process.processId()), SIGKILL);
#endif
}

// Looks at the first five bytes, not at the whole structure. False for a missing, unreadable or
// empty file, so callers need not ask for those first.
bool looks_like_pdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 0 && file.read(5) == "%PDF-";
}

}  // namespace

const QStringList& converted_document_extensions() {
    // Entries must be lower case, because extension_of lowers what is compared with them.
    static const QStringList extensions{"docx", "doc", "odt", "rtf", "txt"};
    return extensions;
}

bool is_converted_document(const QString& path) {
    return converted_document_extensions().contains(extension_of(path));
}

QString default_conversion_cache_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/converted");
}

// Tries UTF-8 first, since text in an older 8-bit encoding is seldom valid UTF-8 by chance, and
// falls back to Windows-1252, which gives a character for any byte. Line ends come out as LF.
QString decode_text_file(const QByteArray& bytes) {
    QString text;
    // The whole file is decoded in one call, so a character cut off at the end counts as an error
    // and is not held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // The code points of Windows-1252's bytes 0x80 to 0x9f; the rest is Latin-1. The five
        // bytes it leaves undefined stand for themselves.
        static constexpr char16_t high[32] = {0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                              0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d,   0x017d, 0x8f,
                                              0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                              0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178};
        // Drops what the failed attempt decoded, so that the text is built from one encoding and
        // not from two.
        text.clear();
        text.reserve(bytes.size());
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // Byte 0x93 takes entry 0x13 of the table, the opening quote U+201C; byte 0xe9 lies
            // outside it and becomes U+00E9.
            text += byte >= 0x80 && byte < 0xa0 ? QChar(high[byte - 0x80]) : QChar(byte);
        }
    } else if (text.startsWith(QChar(0xfeff))) {
        // A byte order mark still in front is a sign of the encoding and not part of the text.
        text.remove(0, 1);
    }
    // Pairs go first: replacing single CRs before them would turn one CRLF into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Looks in the cache without starting LibreOffice, though it still reads and hashes the whole
// source. An unreadable or too large source gives an empty result like an uncached one;
// converted_pdf reports the reason.
QString cached_converted_pdf(const QString& source, const OfficeConversion& settings) {
    try {
        const QByteArray bytes = read_source(source, settings.max_source_bytes);
        const QString cached = QDir(settings.cache_folder).filePath(cache_name(bytes, extension_of(source)));
        return looks_like_pdf(cached) ? cached : QString();
    } catch (const ConversionError&) {
        return {};
    }
}

QString converted_pdf(const QString& source, const OfficeConversion& settings,
                      const std::function<bool()>& cancelled) {
    const QByteArray bytes = read_source(source, settings.max_source_bytes);
    const QString extension = extension_of(source);
    const QString cached = QDir(settings.cache_folder).filePath(cache_name(bytes, extension));
    // A hit needs neither LibreOffice nor the lock, so documents converted before open even when
    // it has been removed.
    if (looks_like_pdf(cached)) return cached;

    const QString program = find_program(settings);
    if (program.isEmpty())
        fail(Kind::Missing,
             QStringLiteral("\"%1\" opens through LibreOffice, which is not installed. Install "
                            "the package %2 and open the file again.")
                 .arg(name_of(source), QLatin1String(office_package)));
    // The lock file, the profile and the working folder all lie in this folder, so it has to exist
    // before any of them is made.
    if (!QDir().mkpath(settings.cache_folder))
        fail(Kind::Failed, QStringLiteral("The folder for conversions could not be made in %1.")
                               .arg(QDir::toNativeSeparators(settings.cache_folder)));

    // One conversion at a time uses the profile; another Tallimar's waits its turn.
    QLockFile profile_lock(QDir(settings.cache_folder).filePath(QStringLiteral("office-profile.lock")));
    // Longer than a conversion may run, so that the lock of one still at work is not taken for
    // abandoned: a limit of 120 seconds gives 180.
    profile_lock.setStaleLockTime(settings.time_limit_ms + 60'000);
    // The lock is held until this function returns or throws. The working folder, declared later,
    // is removed before the lock is released.
    if (!profile_lock.tryLock(settings.time_limit_ms))
        fail(Kind::TooLong,
             QStringLiteral("\"%1\" could not be converted: another conversion did not end. Try "
                            "again in a moment.")
                 .arg(name_of(source)));
    const QString profile = prepare_profile(settings.cache_folder);

    // In the cache folder, so that the finished PDF is renamed into place on the same file system.
    QTemporaryDir work(QDir(settings.cache_folder).filePath(QStringLiteral("conversion-XXXXXX")));
    if (!work.isValid())
        fail(Kind::Failed, QStringLiteral("A folder for the conversion could not be made in %1.")
                               .arg(QDir::toNativeSeparators(settings.cache_folder)));
    const QString input = write_private_copy(work.path(), extension, bytes);
    run_office(program, profile, work.path(), input, source, settings, cancelled);

    const QString made = QDir(work.path()).filePath(QStringLiteral("source.pdf"));
    const QFileInfo made_info(made);
    // The program's exit code is not known here, so the file itself has to show success. A link is
    // refused because renaming would put the link, and not a PDF, into the cache.
    if (made_info.isSymLink() || !made_info.isFile() || !looks_like_pdf(made))
        fail(Kind::Failed,
             QStringLiteral("LibreOffice could not convert \"%1\". The file may be damaged, "
                            "protected by a password or not the kind of document its name says. "
                            "Open it in the program it was written with, save it again without a "
                            "password, or save it as a PDF and open that.")
                 .arg(name_of(source)));
    std::error_code error;
    // Replaces a PDF of the same name, which another conversion of the same content may have put
    // there while this one waited for the lock. Readers see the old file or the new one, never
    // half of one. With the error code given, a failure is reported as ConversionError like the
    // others and not as a filesystem exception.
    std::filesystem::rename(made.toStdU16String(), cached.toStdU16String(), error);
    if (error)
        fail(Kind::Failed, QStringLiteral("The PDF of \"%1\" could not be kept in %2: %3.")
                               .arg(name_of(source), QDir::toNativeSeparators(settings.cache_folder),
                                    QString::fromLocal8Bit(error.message())));
    return cached;
}

}  // namespace tallimar::pdf
