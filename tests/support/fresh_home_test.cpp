#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdio>

// The home every test starts in (fresh_home.cpp).
class FreshHomeTest : public QObject {
    Q_OBJECT

private slots:
    // Also run on its own by the test below, in a process of its own each time.
    void settings_start_empty() {
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY(QFileInfo(home).isDir());
        QVERIFY2(QFileInfo(home).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath(),
                 qPrintable(home));
        QVERIFY2(QFileInfo(home).fileName().startsWith("tallimar-test-home-"), qPrintable(home));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            QVERIFY2(qEnvironmentVariable(variable).startsWith(home + "/"), variable);

        QSettings settings("Tallimar", "Tallimar");
        QVERIFY2(settings.allKeys().isEmpty(), qPrintable(settings.allKeys().join(", ")));
        QVERIFY2(settings.fileName().startsWith(home + "/"), qPrintable(settings.fileName()));
        settings.setValue("left by", home);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(QFileInfo::exists(settings.fileName()));
        std::printf("fresh home: %s\n", qPrintable(home));
    }

    // Two runs one after the other: the second does not see the first's settings, neither uses this
    // process's home, and each home is gone once its process has ended.
    void each_run_has_a_home_of_its_own() {
        QStringList homes;
        for (int run = 0; run < 2; ++run) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(), {"settings_start_empty"});
            QVERIFY(process.waitForFinished(60000));
            const QString output = QString::fromUtf8(process.readAllStandardOutput());
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     qPrintable(output));
            const qsizetype at = output.indexOf("fresh home: ");
            QVERIFY2(at >= 0, qPrintable(output));
            const QString home = output.mid(at + 12).section('\n', 0, 0);
            QVERIFY(!homes.contains(home));
            QVERIFY(home != qEnvironmentVariable("HOME"));
            QVERIFY2(!QFileInfo::exists(home), qPrintable(home));
            homes << home;
        }
    }
};

QTEST_GUILESS_MAIN(FreshHomeTest)
#include "fresh_home_test.moc"
