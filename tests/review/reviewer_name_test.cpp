// The user's own name: where it comes from at first, and how a new one is kept.
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "review/presence.h"
#include "review/reviewer_name.h"

using namespace tallimar;

namespace {

// The organization, application and key must stay the same as those read back below, or a name
// stored by one test would leak into the next.
void forget_the_name() { QSettings("Tallimar", "Tallimar").remove("reviewer/name"); }

}  // namespace

// Qt Test calls init() before each test function and each data row, so every case starts with no
// stored name and none depends on what ran earlier.
class ReviewerNameTest : public QObject {
    Q_OBJECT

private slots:
    // Has to run before the first QSettings is made: on XDG platforms QSettings takes its folder
    // from QStandardPaths, so test mode keeps init() from removing the user's real name.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { forget_the_name(); }

    void full_name_from_gecos_data() {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full name only") << "Anna Berg"
                                        << "Anna Berg";
        // Only the text before the first comma counts, so room and phone numbers are dropped.
        QTest::newRow("with room and phones") << "Anna Berg,Room 12,+31 20 555 0101,,"
                                              << "Anna Berg";
        QTest::newRow("spaces around") << "  Anna Berg  ,B.12"
                                       << "Anna Berg";
        QTest::newRow("not ASCII") << QString::fromUtf8("Åsa Öberg-Müller,,")
                                   << QString::fromUtf8("Åsa Öberg-Müller");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only the other fields") << ",Room 12,,"
                                               << "";
        // Trimming leaves nothing here, and the result is empty rather than the next field.
        QTest::newRow("blank full name") << "   ,Room 12"
                                         << "";
    }
    void full_name_from_gecos() {
        QFETCH(QString, gecos);
        QFETCH(QString, expected);
        QCOMPARE(name_from_gecos(gecos), expected);
    }

    // Read from the account database by the system's own tool, not by the code under test.
    void the_name_is_at_first_the_accounts_full_name() {
        QProcess getent;
        getent.start("getent", {"passwd", QString::number(::getuid())});
        // waitForFinished() also returns false when the tool could not be started, so a system
        // without it skips the test instead of failing.
        if (!getent.waitForFinished(10000) || getent.exitCode() != 0) QSKIP("no getent for this account");
        const QStringList entry = QString::fromLocal8Bit(getent.readAllStandardOutput()).trimmed().split(':');
        // In a passwd entry the GECOS data is the fifth field, index 4 below.
        QVERIFY2(entry.size() >= 5, qPrintable(entry.join(':')));
        const QString full = entry[4].section(',', 0, 0).trimmed();
        // An account without a full name is expected to go by its login name.
        const QString expected = full.isEmpty() ? local_user_name() : full;
        QVERIFY(!expected.isEmpty());
        QCOMPARE(account_full_name(), expected);
        // Holds only because init() has removed any stored name, which would otherwise come first.
        QCOMPARE(own_reviewer_name(), expected);
    }

    void a_name_set_is_kept_trimmed() {
        QVERIFY(set_own_reviewer_name("  Anna Berg\t"));
        QCOMPARE(own_reviewer_name(), QString("Anna Berg"));
        // Read straight from the settings, to show that the name is trimmed when stored and not
        // just when read.
        QCOMPARE(QSettings("Tallimar", "Tallimar").value("reviewer/name").toString(), QString("Anna Berg"));
        QVERIFY(set_own_reviewer_name(QString::fromUtf8("Bert Müller")));
        QCOMPARE(own_reviewer_name(), QString::fromUtf8("Bert Müller"));
    }

    void a_blank_name_is_refused_data() {
        QTest::addColumn<QString>("blank");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("tab and line break") << "\t\n";
        QTest::newRow("null") << QString();
    }
    void a_blank_name_is_refused() {
        QFETCH(QString, blank);
        QVERIFY(!set_own_reviewer_name(blank));
        QCOMPARE(own_reviewer_name(), account_full_name());
        // The second half repeats the refusal with a name already stored, which must survive it.
        QVERIFY(set_own_reviewer_name("Anna Berg"));
        QVERIFY(!set_own_reviewer_name(blank));
        QCOMPARE(own_reviewer_name(), QString("Anna Berg"));
    }

    // A settings file edited by hand: a blank name there names the account again.
    void a_blank_name_in_the_settings_counts_as_none() {
        // Written directly, since set_own_reviewer_name() refuses a blank name.
        QSettings("Tallimar", "Tallimar").setValue("reviewer/name", "  ");
        QCOMPARE(own_reviewer_name(), account_full_name());
    }

    void status_text() { QCOMPARE(reviewer_status_text("Anna Berg"), QString("Reviewer: Anna Berg")); }
};

QTEST_GUILESS_MAIN(ReviewerNameTest)
#include "reviewer_name_test.moc"
