// Word and text documents of a project, opened through the window: converted to PDF pages, reviewed
// under their own names beside a PDF of the same base name, and refused in words when they cannot be.
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "dialog_driving.h"
#include "office_fixtures.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "project_test_support.h"
#include "review/comment_store.h"
#include "review/review_commands.h"
#include "review/review_session.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A conversion with a fresh LibreOffice profile takes seconds.
constexpr int conversion_wait_ms = 120'000;

QStringList listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList document_lines(const PDFViewer& window) {
    QStringList lines;
    for (int page = 0; page < window.doc()->page_count(); ++page)
        for (const auto& line : window.doc()->text_lines(page)) lines << line.text;
    return lines;
}

// What the box that opening shows says, "{title}: {text}"; empty when none came.
QString opening_box(PDFViewer& window, const QString& path, bool* opened) {
    QString said;
    auto box = when_modal_of<QMessageBox>(
        [&](QMessageBox* message) {
            said = message->windowTitle() + ": " + message->text();
            message->accept();
        },
        conversion_wait_ms);
    *opened = window.load_pdf(path);
    box->cancelled = !box->answered;
    return said;
}

// The response of point "1.1", empty when the open document has none.
QString first_response(const PDFViewer& window) {
    const Json* page = window.review().session().store().page(0);
    return page && page->contains("1.1") ? CommentStore::response(page->at("1.1")) : QString();
}

}  // namespace

class ConvertedDocumentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString review_path(const QString& name) const { return dir_->filePath("Review and Response/" + name); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        write_file(
            dir_->filePath("project_config.json"),
            R"({"Projectname": "Pumps", "Internal ref": "", "Reviewed by": "", "Date": "", "Specs": ""})");
    }

    // A Word spec opens with its text, takes a point into a comment file of its own beside the PDF
    // of the same base name, and the customer report names each document by its own file.
    void word_spec_is_reviewed_under_its_own_name() {
        write_pdf(dir_->path(), "Pump spec.pdf", 1);
        const QString word = write_word_file(dir_->path(), "Pump spec.docx", {"1 Scope", "2 Pump duty"});
        PDFViewer window;
        QVERIFY(window.load_pdf(word));
        QCOMPARE(window.doc()->path(), word);
        QVERIFY(!window.doc()->pdf_path().startsWith(dir_->path()));
        QCOMPARE(document_lines(window), (QStringList{"1 Scope", "2 Pump duty"}));
        QVERIFY2(window.lbl_filename()->text().endsWith("Pump spec.docx"),
                 qPrintable(window.lbl_filename()->text()));
        window.review().session().add_point(0, "1.1", "ask the vendor", "Word answer", 0.2, 0.1);
        window.review().auto_save_comments();
        QVERIFY(QFile::exists(review_path("Pump spec_docx_NoRef.json")));
        QVERIFY(!QFile::exists(review_path("Pump spec_NoRef.json")));

        QVERIFY(window.load_pdf(dir_->filePath("Pump spec.pdf")));
        QCOMPARE(first_response(window), QString());
        window.review().session().add_point(0, "1.1", "check", "PDF answer", 0.5, 0.5);
        window.review().auto_save_comments();
        QVERIFY(QFile::exists(review_path("Pump spec_NoRef.json")));

        // The Word spec's point comes back with it, not the PDF's.
        QVERIFY(window.load_pdf(word));
        QCOMPARE(first_response(window), QString("Word answer"));

        auto box = when_modal_of<QMessageBox>([](QMessageBox* message) { message->reject(); });
        window.generate_customer_report();
        QTRY_VERIFY(box->answered);
        const QString report =
            QString::fromUtf8(read_file(review_path("Response_to_Specifications_Pumps.txt")));
        const qsizetype word_at = report.indexOf("Pump spec.docx");
        const qsizetype pdf_at = report.indexOf("Pump spec.pdf");
        QVERIFY2(word_at >= 0 && pdf_at >= 0, qPrintable(report));
        const qsizetype word_answer = report.indexOf("Word answer");
        const qsizetype pdf_answer = report.indexOf("PDF answer");
        // Each answer stands under its own document's heading.
        QVERIFY2(word_answer > word_at && (pdf_at < word_at ? true : word_answer < pdf_at),
                 qPrintable(report));
        QVERIFY2(pdf_answer > pdf_at && (word_at < pdf_at ? true : pdf_answer < word_at), qPrintable(report));
        // The converted pages live in the cache, never in the project.
        const QStringList project = listing(dir_->path());
        QVERIFY2(
            project.filter(".pdf") == QStringList{"Pump spec.pdf"} && project.filter(".docx").size() == 1,
            qPrintable(project.join(", ")));
    }

    // A text file in the legacy encoding opens with its umlauts, line for line.
    void legacy_text_file_opens_with_its_lines() {
        const QString path = dir_->filePath("Anforderungen.txt");
        write_file(path,
                   "Pr\xfc"
                   "fdruck 16 bar\nW\xe4rmed\xe4mmung nach Norm\n\n3 \xc4nderungen\n");
        PDFViewer window;
        QVERIFY(window.load_pdf(path));
        QCOMPARE(document_lines(window), (QStringList{QString::fromUtf8("Prüfdruck 16 bar"),
                                                      QString::fromUtf8("Wärmedämmung nach Norm"),
                                                      QString::fromUtf8("3 Änderungen")}));
    }

    // A file that cannot be converted, or cannot be for want of LibreOffice, gives a box naming the
    // file and what to do; nothing is written to the project and the open document stays.
    void unconvertible_files_give_a_box_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("without_office");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged Word file")
            << "broken.docx" << QByteArray("PK\x03\x04\x14\x00 not a whole archive", 26) << false
            << "Opening error: Could not open \"broken.docx\":\nLibreOffice could not convert "
               "\"broken.docx\". "
               "The file may be damaged";
        QTest::newRow("no LibreOffice")
            << "offer.odt" << QByteArray("text") << true
            << "Opening error: Could not open \"offer.odt\":\n\"offer.odt\" opens through LibreOffice, which "
               "is not installed. Install the package libreoffice-writer-nogui and open the file again.";
    }
    void unconvertible_files_give_a_box() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, without_office);
        QFETCH(QString, said);
        const QString spec = write_pdf(dir_->path(), "spec.pdf", 1);
        const QString path = dir_->filePath(name);
        write_file(path, bytes);
        PDFViewer window;
        QVERIFY(window.load_pdf(spec));
        const QStringList before = listing(dir_->path());
        const QStringList review_before = listing(dir_->filePath("Review and Response"));
        const QByteArray search_path = qgetenv("PATH");
        if (without_office) qputenv("PATH", dir_->filePath("empty").toLocal8Bit());
        bool opened = true;
        const QString box = opening_box(window, path, &opened);
        qputenv("PATH", search_path);
        QVERIFY(!opened);
        QVERIFY2(box.startsWith(said), qPrintable(box));
        QCOMPARE(window.doc()->path(), spec);
        QCOMPARE(listing(dir_->path()), before);
        QCOMPARE(listing(dir_->filePath("Review and Response")), review_before);
    }
};

QTEST_MAIN(ConvertedDocumentsTest)
#include "converted_documents_test.moc"
