/*
 * Runs write_file_atomically against real folders and judges it by what is left on disk: the
 * target's bytes, its permission bits and the folder's entries, where a leftover temporary file
 * would show. Table-driven tests take the expected message, mode or refusal from their rows;
 * expected failures come back as text through failure_of or are caught as a FileRefusal.
 * UmaskScope and SmallTmpfs change state of the whole process and take the mask or the mount back
 * in their destructors, so their scope decides how long the change lasts. The full-disk test needs
 * the right to mount a tmpfs and is skipped without it.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/temporary_names.h"

using namespace tallimar;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    // A marker rather than empty bytes, so that a missing file cannot pass where an empty one is
    // expected.
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

// Every entry, hidden ones included: temporary files start with a dot.
QStringList entries(const QString& folder) {
    // System brings in pipes and dangling links, which the listing would otherwise leave out;
    // sorting by name makes two listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The message of the Error that write_file_atomically throws; empty when it does not throw.
QString failure_of(const QString& path, const QByteArray& bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const Error& error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

mode_t mode_of(const QString& path) {
    struct stat info;
    // 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky. A
    // failed stat gives 0, which no row of permission_bits expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void set_age(const QString& path, int seconds) {
    const timespec when{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    // NOFOLLOW ages a link itself; without it the file it points to would change and the link
    // would stay young.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Sets the process's umask for one scope.
class UmaskScope {
public:
    // umask returns the former mask while setting the new one, so one call does both; the
    // destructor restores it even if the code in the scope throws.
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

// A small tmpfs mounted in a mount namespace of this process alone, so that nothing outside sees it
// and it goes away with the process whatever happens. Needs root; ok() tells whether it worked.
class SmallTmpfs {
public:
    SmallTmpfs(const QString& mount_point, const char* size) : point_(QFile::encodeName(mount_point)) {
        // A static, so the process is moved into its own namespace once and later objects reuse
        // it. The copied mounts may still be shared with the outside; marking the whole tree
        // private keeps the tmpfs from propagating there.
        static const bool private_namespace =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!private_namespace) {
            why_ = QStringLiteral("no private mount namespace: %1").arg(std::strerror(errno));
            return;
        }
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", point_.constData(), "tmpfs", 0, options.constData()) != 0) {
            why_ = QStringLiteral("cannot mount a tmpfs: %1").arg(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(point_.constData(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    const QString& why() const { return why_; }

private:
    QByteArray point_;
    bool mounted_ = false;
    QString why_;
};

}  // namespace

// Qt Test calls the private slots; the rows filled in by a slot ending in _data are run one by one
// through the slot of the same name without it. Each test makes its own temporary folder, so no
// row sees what another left.
class AtomicFileTest : public QObject {
    Q_OBJECT

private slots:
    void writes_and_replaces_whole_files() {
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.json");
        write_file_atomically(path, "first version, rather long");
        QCOMPARE(read_all(path), QByteArray("first version, rather long"));
        // Shorter than before, then empty: bytes of the older version would survive here if the
        // file were overwritten without being cut.
        write_file_atomically(path, "second");
        QCOMPARE(read_all(path), QByteArray("second"));
        write_file_atomically(path, QByteArray());
        QCOMPARE(read_all(path), QByteArray());
        QCOMPARE(entries(dir.path()), QStringList{"notes.json"});
    }

    // {dir} stands for the temporary folder, whose name is known only at run time. The expected
    // reason names the target's direct parent: for plain/sub/notes.json that is plain/sub, though
    // plain is the entry in the way.
    void failed_writes_throw_and_leave_nothing_behind_data() {
        QTest::addColumn<QString>("target");  // relative to the temporary folder
        QTest::addColumn<QString>("reason");  // what the message must say, after the target's path
        QTest::newRow("target is a folder") << "folder"
                                            << "it is a folder";
        QTest::newRow("below a plain file") << "plain/notes.json"
                                            << "{dir}/plain is not a folder";
        QTest::newRow("deeper below a plain file") << "plain/sub/notes.json"
                                                   << "{dir}/plain/sub is not a folder";
        QTest::newRow("missing folder") << "missing/notes.json"
                                        << "the folder {dir}/missing does not exist";
    }
    void failed_writes_throw_and_leave_nothing_behind() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0644) == 0);
        write_file_atomically(dir.filePath("plain"), "keep me");
        const QStringList before = entries(dir.path());

        const QString message = failure_of(dir.filePath(target), "new content");
        QCOMPARE(message, QStringLiteral("Could not write %1: %2")
                              .arg(dir.filePath(target), QString(reason).replace("{dir}", dir.path())));
        QCOMPARE(read_all(dir.filePath("plain")), QByteArray("keep me"));
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(entries(dir.filePath("folder")), QStringList());
    }

    // A replaced file keeps its permission bits whatever the umask; a new one gets 0644 less it.
    void permission_bits_data() {
        QTest::addColumn<int>("old_mode");  // 0: no file there before
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        // A new file gets 0644 without the bits in the mask: 077 leaves 0600, and 002 changes
        // nothing because 0644 has no group write bit. For a replaced file an applied mask would
        // show: 0640 under 077 would turn into 0600.
        QTest::newRow("new, umask 022") << 0 << 022 << 0644;
        QTest::newRow("new, umask 077") << 0 << 077 << 0600;
        QTest::newRow("new, umask 002") << 0 << 002 << 0644;
        QTest::newRow("private file") << 0600 << 022 << 0600;
        QTest::newRow("group-readable file under umask 077") << 0640 << 077 << 0640;
        QTest::newRow("executable script") << 0755 << 022 << 0755;
        QTest::newRow("read-only file (root may replace it)") << 0444 << 022 << 0444;
    }
    void permission_bits() {
        QFETCH(int, old_mode);
        QFETCH(int, mask);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("report.txt");
        if (old_mode) {
            write_file_atomically(path, "old");
            // chmod ignores the umask, so the file has exactly old_mode whatever mask the process
            // runs with.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(old_mode)) == 0);
        }
        {
            UmaskScope scope{mode_t(mask)};
            write_file_atomically(path, "new");
        }
        QCOMPARE(read_all(path), QByteArray("new"));
        QCOMPARE(int(mode_of(path)), expected);
    }

    // Nothing is written through a link or into a special file: the write is refused, the link and
    // what it points to stay as they were, and no temporary file is left beside it.
    void refuses_links_and_special_files_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal");
        QTest::newRow("link to a file elsewhere") << "link" << int(FileRefusal::Kind::Link);
        QTest::newRow("dangling link") << "dangling" << int(FileRefusal::Kind::Link);
        QTest::newRow("link to /dev/zero") << "device link" << int(FileRefusal::Kind::Link);
        QTest::newRow("pipe") << "fifo" << int(FileRefusal::Kind::NotRegular);
    }
    void refuses_links_and_special_files() {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("shared"));
        const QString real = dir.filePath("shared/spec_NoRef.json");
        const QString target = dir.filePath("spec_NoRef.json");
        write_file_atomically(real, "old");
        if (kind == "link") QVERIFY(QFile::link(real, target));
        if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("shared/gone.json"), target));
        if (kind == "device link") QVERIFY(QFile::link("/dev/zero", target));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        // Empty for the pipe, which is no link. Comparing it again after the write shows that a
        // link was not replaced by a file or pointed elsewhere.
        const QString link_target = QFileInfo(target).symLinkTarget();

        try {
            write_file_atomically(target, "new");
            QFAIL("the write went through");
        } catch (const FileRefusal& error) {
            QCOMPARE(int(error.kind()), refusal);
            QCOMPARE(error.path(), target);
            QCOMPARE(error.message_in(dir.path()),
                     refusal == int(FileRefusal::Kind::Link)
                         ? QString("spec_NoRef.json is a link; Tallimar does not write through links")
                         : QString("spec_NoRef.json is not a regular file; Tallimar reads and writes only "
                                   "regular files"));
        }
        QCOMPARE(read_all(real), QByteArray("old"));
        QCOMPARE(QFileInfo(target).symLinkTarget(), link_target);
        QCOMPARE(entries(dir.path()), QStringList({"shared", "spec_NoRef.json"}));
        // For the dangling link this also shows that shared/gone.json was not created through it.
        QCOMPARE(entries(dir.filePath("shared")), QStringList({"spec_NoRef.json"}));
    }

    // The temporary name must fit the 255 bytes of a file name: up to that, long names (multi-byte
    // characters too) are written and their strays recognised; beyond it the write fails cleanly
    // with the system's reason instead of writing somewhere else.
    void long_file_names_data() {
        QTest::addColumn<int>("letters");  // two-byte characters before ".json"
        QTest::addColumn<bool>("written");
        QTest::newRow("temporary name just fits") << 120 << true;  // 245 bytes; ".{name}~tlmXXXXX": 255
        QTest::newRow("temporary name too long") << 121 << false;  // 247 bytes
    }
    void long_file_names() {
        QFETCH(int, letters);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // U+00E4 takes two bytes in UTF-8, so 120 letters and .json make 245 bytes. The leading
        // dot, ~tlm and five more characters add 10: 255 fits exactly, while 121 letters lead to
        // 257.
        const QString name = QString(letters, QChar(0x00e4)) + ".json";
        const QString path = dir.filePath(name);
        // Creating the file directly shows that the file system accepts the name, so a later
        // ENAMETOOLONG must come from the longer temporary name.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));  // the name itself is fine
        QVERIFY(QFile::remove(path));
        if (!written) {
            QCOMPARE(failure_of(path, "new"),
                     QStringLiteral("Could not write %1: %2").arg(path, std::strerror(ENAMETOOLONG)));
            QCOMPARE(entries(dir.path()), QStringList());
            return;
        }
        const QString stray =
            dir.filePath(QString::fromUtf8(temporary_name_prefix(QFile::encodeName(name))) + "Ab12C");
        // Made with QFile, since the stray's own name already takes 255 bytes and an atomic write
        // of it would need a still longer temporary name.
        QVERIFY(QFile(stray).open(QIODevice::WriteOnly));
        set_age(stray, 3600);
        write_file_atomically(path, "new");
        QCOMPARE(read_all(path), QByteArray("new"));
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    // Writing a file removes the temporary files that killed writes of the same file left, once they
    // are old enough that no write can still be using them; nothing else is touched.
    void removes_only_its_own_old_strays_data() {
        // The rows vary the name, the five characters after ~tlm, the age and the type of the
        // entry. An age of 5 seconds must spare the file and 65 must not; the distance from a
        // minute leaves slack for a slow run.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");  // file, folder or link
        QTest::addColumn<int>("age");       // seconds
        QTest::addColumn<bool>("removed");
        QTest::newRow("own, an hour old") << ".spec_NoRef.json~tlma1B2c"
                                          << "file" << 3600 << true;
        QTest::newRow("own, just past a minute") << ".spec_NoRef.json~tlmzzzzz"
                                                 << "file" << 65 << true;
        QTest::newRow("own, still being written") << ".spec_NoRef.json~tlma1B2c"
                                                  << "file" << 5 << false;
        QTest::newRow("another file's") << ".spec_NoRef.pdf~tlma1B2c"
                                        << "file" << 3600 << false;
        QTest::newRow("a file whose name ends like ours") << ".x_spec_NoRef.json~tlma1B2c"
                                                          << "file" << 3600 << false;
        QTest::newRow("suffix too short") << ".spec_NoRef.json~tlma1B2"
                                          << "file" << 3600 << false;
        QTest::newRow("suffix too long") << ".spec_NoRef.json~tlma1B2c3"
                                         << "file" << 3600 << false;
        QTest::newRow("suffix not letters") << ".spec_NoRef.json~tlma1-2_"
                                            << "file" << 3600 << false;
        QTest::newRow("without the dot") << "spec_NoRef.json~tlma1B2c"
                                         << "file" << 3600 << false;
        // Name and age fit here and in the next row, so the type of the entry alone must save it.
        QTest::newRow("a folder of that name") << ".spec_NoRef.json~tlma1B2c"
                                               << "folder" << 3600 << false;
        QTest::newRow("a link of that name") << ".spec_NoRef.json~tlma1B2c"
                                             << "link" << 3600 << false;
    }
    void removes_only_its_own_old_strays() {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(int, age);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString target = dir.filePath("spec_NoRef.json");
        const QString stray = dir.filePath(entry);
        const QString other = dir.filePath("other.txt");
        write_file_atomically(other, "someone's file");
        if (kind == "file") write_file_atomically(stray, "half a file");
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir(entry));
        if (kind == "link") QVERIFY(QFile::link(other, stray));
        // Ages are set last, since writing gives a file a fresh time. The other file is aged as
        // well, so that being recent cannot be what spares it.
        set_age(stray, age);
        set_age(other, age);

        write_file_atomically(target, "points");
        // exists follows a link, so a link is asked for separately; it must count as present
        // whatever became of its target.
        QCOMPARE(QFileInfo::exists(stray) || QFileInfo(stray).isSymLink(), !removed);
        QCOMPARE(read_all(other), QByteArray("someone's file"));
        QCOMPARE(read_all(target), QByteArray("points"));
    }

    // A full disk, for real: the write fails with the system's reason and the old file stays whole,
    // whether the disk had no room at all or room for part of the new file.
    void full_disk_keeps_the_old_file_data() {
        // Of the 16 pages in 64 KiB, the 6000-byte old file takes 2. The new 20000 bytes need 5,
        // so with 2 pages free the write runs out after at most 8192 bytes.
        QTest::addColumn<int>("free_pages");  // 4 KiB pages left free before the write
        QTest::newRow("no room") << 0;
        QTest::newRow("room for a part") << 2;
    }
    void full_disk_keeps_the_old_file() {
        QFETCH(int, free_pages);
        QTemporaryDir dir;
        const QString disk = dir.filePath("disk");
        QVERIFY(QDir(dir.path()).mkdir("disk"));
        // Declared after dir and therefore destroyed before it: the tmpfs is unmounted by the time
        // the temporary folder is deleted.
        SmallTmpfs tmpfs(disk, "64k");
        if (!tmpfs.ok()) QSKIP(qPrintable(tmpfs.why()));

        const QString path = QDir(disk).filePath("spec_NoRef.json");
        const QByteArray old_content(6000, 'o');
        write_file_atomically(path, old_content);
        // Fill the rest with page-sized files, then free as many as wanted.
        QStringList fillers;
        for (int i = 0;; ++i) {
            const QString filler = QDir(disk).filePath(QStringLiteral("filler%1").arg(i));
            QFile file(filler);
            // Unbuffered, so that write itself reports the full disk; a buffered one could accept
            // the bytes and fail later at the flush.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            fillers << filler;
            if (file.write(QByteArray(4096, 'f')) != 4096) break;
            QVERIFY(i < 100);
        }
        // Taken from the front, where the fillers are full pages. The last one is the file whose
        // write failed and may free nothing.
        for (int i = 0; i < free_pages; ++i) QVERIFY(QFile::remove(fillers.takeFirst()));
        const QStringList before = entries(disk);

        const QByteArray new_content(20000, 'n');
        QCOMPARE(failure_of(path, new_content),
                 QStringLiteral("Could not write %1: %2").arg(path, std::strerror(ENOSPC)));
        QCOMPARE(read_all(path), old_content);
        QCOMPARE(entries(disk), before);

        for (const QString& filler : fillers) QVERIFY(QFile::remove(filler));
        write_file_atomically(path, new_content);
        QCOMPARE(read_all(path), new_content);
        QCOMPARE(entries(disk), QStringList{"spec_NoRef.json"});
    }
};

// Sets up a core application, so the test needs no display. The moc output below has to come after
// the class, whose members it defines.
QTEST_GUILESS_MAIN(AtomicFileTest)
#include "atomic_file_test.moc"
