/*
 * Pins down how a document's path, its reference and the names lying beside it become the name and
 * place of its review files. Some slots hand the folder's names over as a list and touch no disk;
 * others create real files in a temporary folder and let the functions look up the neighbours
 * themselves. A slot ending in _data fills a table, and Qt Test runs the slot of the same name
 * once per row, fetching the columns by name and type. The slots share no state: those that need a
 * disk build their own QTemporaryDir, which is deleted when the slot ends.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "review/naming.h"

using namespace tallimar;

class NamingTest : public QObject {
    Q_OBJECT

private slots:
    // The rule is base name, underscore, reference, suffix. Just the last extension is cut off, so
    // "Pump Spec.rev2.pdf" keeps ".rev2", and the reference " P-17/ä " loses its outer blanks and
    // the slash to become "P-17ä".
    void file_names_follow_the_naming_rule_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dots and blanks") << "Pump Spec.rev2.pdf"
                                         << " P-17/ä "
                                         << "Pump Spec.rev2_P-17ä.json";
        QTest::newRow("empty reference") << "datasheet.pdf"
                                         << ""
                                         << "datasheet_NoRef.json";
        // A no-break space counts as blank when the reference is trimmed, so this one is as good
        // as empty and gets NoRef.
        QTest::newRow("blank reference") << "datasheet.pdf"
                                         << " \t\u00a0\n"
                                         << "datasheet_NoRef.json";
        // NoRef is chosen before characters are dropped: "#/" is not blank, so it is filtered down
        // to nothing and the name ends in a bare underscore.
        QTest::newRow("only dropped characters") << "datasheet.pdf"
                                                 << "#/"
                                                 << "datasheet_.json";
        // Trimming comes before filtering. In "# 12" the blank is inside the text when the ends
        // are trimmed, and once "#" is dropped it leads the reference and stays, giving "notes_
        // 12".
        QTest::newRow("no extension, leading blank kept") << "notes"
                                                          << "# 12"
                                                          << "notes_ 12.json";
        // The whole name is extension here, so the base name is empty and the result starts with
        // the underscore.
        QTest::newRow("only an extension") << ".pdf"
                                           << "A 1"
                                           << "_A 1.json";
        // Filtering applies to the reference alone. The document's own name keeps "#" and
        // brackets, since it is already a valid file name.
        QTest::newRow("name not filtered") << "a#b (1).pdf"
                                           << "x"
                                           << "a#b (1)_x.json";
        // The dot in "dir.v2" must not be taken for the start of an extension, nor may the folder
        // get into the name.
        QTest::newRow("folder in path") << "/some/dir.v2/spec.pdf"
                                        << "R"
                                        << "spec_R.json";
    }
    void file_names_follow_the_naming_rule() {
        QFETCH(QString, document);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        // The empty list says that no neighbours are known, so no twin or namesake can alter the
        // name and the plain rule is tested by itself.
        QCOMPARE(review_file_name(document, reference, ".json", {}), expected);
    }

    // Names that differ only in the case of their extension get comment files of their own; every
    // other document keeps the name it always had.
    void case_twins_get_names_of_their_own_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QString>("expected");
        // The twin with the lower-case extension keeps the plain name "spec_R.json"; the other one
        // puts its full file name before the reference, "spec.PDF_R.json". offer.docx has another
        // base name and plays no part.
        const QStringList twins{"spec.pdf", "spec.PDF", "offer.docx"};
        QTest::newRow("lower-case twin keeps its name") << "spec.pdf" << twins << "spec_R.json";
        QTest::newRow("upper-case twin carries its extension") << "spec.PDF" << twins << "spec.PDF_R.json";
        QTest::newRow("twin in a path") << "/p/spec.PDF" << twins << "spec.PDF_R.json";
        // An upper-case extension alone changes nothing; it takes a twin in the folder to make the
        // name longer.
        QTest::newRow("alone in upper case")
            << "spec.PDF" << QStringList{"spec.PDF", "x.pdf"} << "spec_R.json";
        QTest::newRow("without a folder") << "spec.PDF" << QStringList{} << "spec_R.json";
        // With no lower-case twin to hold the plain name, it goes to nobody, so that neither
        // file's name depends on which one is asked about first.
        QTest::newRow("two twins without a lower-case one")
            << "spec.Pdf" << QStringList{"spec.PDF", "spec.Pdf"} << "spec.Pdf_R.json";
        QTest::newRow("three twins") << "spec.pDF" << QStringList{"spec.pdf", "spec.PDF", "spec.pDF"}
                                     << "spec.pDF_R.json";
        // The base names must match exactly, case included. "Spec_R.json" and "spec_R.json"
        // already differ, so the extension is not needed to tell them apart.
        QTest::newRow("base names differ in case")
            << "Spec.PDF" << QStringList{"spec.pdf", "Spec.PDF"} << "Spec_R.json";
        // These two do not differ by case alone, so the rule for namesakes of other kinds applies
        // and adds "_docx" instead of the full file name.
        QTest::newRow("other extension is no case twin")
            << "spec.docx" << QStringList{"spec.pdf", "spec.docx"} << "spec_docx_R.json";
        QTest::newRow("text twins") << "notes.TXT" << QStringList{"notes.txt", "notes.TXT"}
                                    << "notes.TXT_R.json";
        QTest::newRow("text twin in lower case")
            << "notes.txt" << QStringList{"notes.txt", "notes.TXT"} << "notes_R.json";
    }
    void case_twins_get_names_of_their_own() {
        QFETCH(QString, document);
        QFETCH(QStringList, folder);
        QFETCH(QString, expected);
        QCOMPARE(review_file_name(document, "R", ".json", folder), expected);
    }

    // Documents of different kinds with one base name get comment files of their own: the PDF keeps
    // its name, every other kind carries its kind.
    void namesakes_of_other_kinds_get_names_of_their_own_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QString>("expected");
        // Three kinds share the base name "Pump spec"; Other.docx shares its base name with nobody
        // and so keeps the plain form.
        const QStringList package{"Pump spec.pdf", "Pump spec.docx", "Pump spec.txt", "Other.docx"};
        QTest::newRow("PDF keeps its name") << "Pump spec.pdf" << package << "Pump spec_R.json";
        QTest::newRow("Word file carries its kind") << "Pump spec.docx" << package << "Pump spec_docx_R.json";
        QTest::newRow("text file carries its kind") << "Pump spec.txt" << package << "Pump spec_txt_R.json";
        QTest::newRow("alone") << "Other.docx" << package << "Other_R.json";
        // The kind is written in lower case whatever the extension looks like, so "DOCX" gives
        // "_docx".
        QTest::newRow("kind in lower case")
            << "Pump spec.DOCX" << QStringList{"Pump spec.pdf", "Pump spec.DOCX"} << "Pump spec_docx_R.json";
        QTest::newRow("without a PDF, both carry their kinds")
            << "a.odt" << QStringList{"a.odt", "a.rtf"} << "a_odt_R.json";
        QTest::newRow("a file that is no document is no namesake")
            << "a.docx" << QStringList{"a.docx", "a.xlsx", "a.docx.bak"} << "a_R.json";
        // Both files are of one kind, so no kind is added, and as the lower-case twin a.docx keeps
        // the plain name.
        QTest::newRow("a case twin of itself is no namesake")
            << "a.docx" << QStringList{"a.docx", "a.DOCX"} << "a_R.json";
        // Both rules could apply here, and the case twin rule wins. With the kind alone, a.DOCX
        // and a.docx would both be named "a_docx_R.json" and share one comment file.
        QTest::newRow("case twin beside a PDF carries its whole name")
            << "a.DOCX" << QStringList{"a.pdf", "a.docx", "a.DOCX"} << "a.DOCX_R.json";
        QTest::newRow("a PDF case twin beside a Word file")
            << "a.PDF" << QStringList{"a.pdf", "a.PDF", "a.doc"} << "a.PDF_R.json";
    }
    void namesakes_of_other_kinds_get_names_of_their_own() {
        QFETCH(QString, document);
        QFETCH(QStringList, folder);
        QFETCH(QString, expected);
        QCOMPARE(review_file_name(document, "R", ".json", folder), expected);
    }

    // A PDF's files of earlier references never include its namesake's, which carry their kind.
    void other_references_respect_namesakes() {
        const QStringList folder{"Pump spec.pdf", "Pump spec.docx"};
        // The Word file's names also begin with "Pump spec_", so a search by that prefix alone
        // would offer them to the PDF as comments of a reference "docx_OLD".
        const QStringList review{"Pump spec_OLD.json", "Pump spec_docx_OLD.json", "Pump spec_docx_NEW.json"};
        QCOMPARE(comment_files_of_other_references("Pump spec.pdf", folder, review, "Pump spec_NEW.json"),
                 QStringList{"Pump spec_OLD.json"});
        // The last argument is the document's current comment file, which is left out of the
        // result: "Pump spec_docx_NEW.json" is in the list but does not come back.
        QCOMPARE(
            comment_files_of_other_references("Pump spec.docx", folder, review, "Pump spec_docx_NEW.json"),
            QStringList{"Pump spec_docx_OLD.json"});
    }

    // The same rule with the neighbours read from disk. Empty files will do, because names are all
    // that is judged.
    void namesakes_are_found_in_the_folder() {
        QTemporaryDir dir;
        for (const char* name : {"Pump spec.pdf", "Pump spec.docx", "Pump spec.xlsx", "Pump.docx"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The result includes the document itself and leaves out the spreadsheet, which is no
        // document kind, and Pump.docx, whose base name is merely the start of the other. It is
        // sorted so that the comparison does not rest on the order of the folder listing.
        QStringList neighbours = review_name_neighbours_of(dir.filePath("Pump spec.docx"));
        neighbours.sort();
        QCOMPARE(neighbours, (QStringList{"Pump spec.docx", "Pump spec.pdf"}));
        QCOMPARE(
            QFileInfo(review_file_path(dir.path(), dir.filePath("Pump spec.docx"), "R", ".json")).fileName(),
            QString("Pump spec_docx_R.json"));
        QCOMPARE(
            QFileInfo(review_file_path(dir.path(), dir.filePath("Pump spec.pdf"), "R", ".json")).fileName(),
            QString("Pump spec_R.json"));
        // The suffix is taken as given, so a ".pdf" output follows the same naming as the comment
        // file.
        QCOMPARE(QFileInfo(review_file_path(dir.path(), dir.filePath("Pump.docx"), "R", ".pdf")).fileName(),
                 QString("Pump_R.pdf"));
    }

    // The files of other references: a twin's files are never offered to the other twin.
    void other_references_respect_case_twins_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("lower-case twin") << "spec.pdf" << QStringList{"spec_OLD.json"};
        QTest::newRow("upper-case twin") << "spec.PDF" << QStringList{"spec.PDF_OLD.json"};
    }
    void other_references_respect_case_twins() {
        QFETCH(QString, document);
        QFETCH(QStringList, found);
        const QStringList folder{"spec.pdf", "spec.PDF"};
        // "spec.PDF_OLD.json" does not begin with "spec_", nor "spec_OLD.json" with "spec.PDF_",
        // so the two sets stay apart. The NEW file of the document asked about is its current one
        // and drops out.
        const QStringList review{"spec_OLD.json", "spec.PDF_OLD.json", "spec_NEW.json", "spec.PDF_NEW.json"};
        QCOMPARE(comment_files_of_other_references(document, folder, review,
                                                   review_file_name(document, "NEW", ".json", folder)),
                 found);
    }

    void case_twins_are_found_in_the_folder() {
        QTemporaryDir dir;
        // This needs a file system that tells upper from lower case; otherwise the first three
        // names would be one file and the expected list could not come out.
        for (const char* name : {"spec.pdf", "spec.PDF", "Spec.pdf", "spec.pdf.bak", "other.pdf"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList twins = case_twins_of(dir.filePath("spec.PDF"));
        twins.sort();
        // The search compares whole names without regard to case, so it also returns "Spec.pdf".
        // It is wider than the naming rule, which then requires the same base name. Capitals sort
        // first.
        QCOMPARE(twins, (QStringList{"Spec.pdf", "spec.PDF", "spec.pdf"}));
        QCOMPARE(QFileInfo(review_file_path(dir.path(), dir.filePath("spec.PDF"), "R", ".json")).fileName(),
                 QString("spec.PDF_R.json"));
        QCOMPARE(QFileInfo(review_file_path(dir.path(), dir.filePath("spec.pdf"), "R", ".json")).fileName(),
                 QString("spec_R.json"));
        QCOMPARE(
            QFileInfo(review_file_path(dir.path(), dir.filePath("other.pdf"), "R", "_marked.pdf")).fileName(),
            QString("other_R_marked.pdf"));
    }

    // Letters and numbers of any script stay, as do the plain blank, hyphen and underscore; other
    // characters are dropped without a replacement.
    void filter_judges_each_code_point_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("scripts") << "Ωmega-Дом_東京 שלום"
                                 << "Ωmega-Дом_東京 שלום";
        QTest::newRow("numeric kinds") << "²½Ⅻ٣७"
                                       << "²½Ⅻ٣७";
        QTest::newRow("modifier and titlecase letters") << "ʰǅ"
                                                        << "ʰǅ";
        // QString holds such a character as two surrogates, neither of which is a letter by
        // itself. Judging single QChars would lose it, so the pair must be read as one code point.
        QTest::newRow("letter above U+FFFF") << "\U0001D400x"
                                             << "\U0001D400x";
        QTest::newRow("digit above U+FFFF") << "\U0001D7D8"
                                            << "\U0001D7D8";
        QTest::newRow("symbol above U+FFFF") << "a\U0001F600b"
                                             << "ab";
        // The text is not composed first: "e" plus a combining accent loses the accent and does
        // not turn into "é".
        QTest::newRow("combining mark") << "e\u0301"
                                        << "e";
        QTest::newRow("punctuation and tabs") << "a.b,c\td/e:f"
                                              << "abcdef";
        // Blanks are stripped at the end but not at the start. The tab is dropped too, so the two
        // blanks before it must go as well.
        QTest::newRow("trailing blanks stripped") << " a  \t"
                                                  << " a";
        QTest::newRow("no-break space dropped") << "a\u00a0b"
                                                << "ab";
        QTest::newRow("lone surrogate dropped") << QString(QChar(0xD800)) + "a"
                                                << "a";
    }
    void filter_judges_each_code_point() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(filter_file_name(text), expected);
    }

    // Where a document's review files go, for each way it can lie to the project. Paths are relative
    // to a folder that holds "project", "elsewhere" and the links between them; an empty project is
    // none set.
    void review_folder_of_each_placement_data() {
        // in_project is the expected answer of document_in_project; base is the folder under which
        // the review folder belongs: the project if the document lies in it, else the document's
        // own folder.
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("in_project");
        QTest::addColumn<QString>("base");
        QTest::newRow("in the project folder") << "project"
                                               << "project/spec.pdf" << true << "project";
        QTest::newRow("in a subfolder") << "project"
                                        << "project/sub/deep/spec.pdf" << true << "project";
        QTest::newRow("outside") << "project"
                                 << "elsewhere/spec.pdf" << false << "elsewhere";
        // "project 2/spec.pdf" starts with the text "project", so a comparison of paths must stop
        // at a folder boundary.
        QTest::newRow("in a folder whose name begins with the project's")
            << "project"
            << "project 2/spec.pdf" << false << "project 2";
        // With a project set, the real location decides, and the base is the link's target
        // "elsewhere", not the path through the link.
        QTest::newRow("outside, through a folder link in the project")
            << "project"
            << "project/linked/spec.pdf" << false << "elsewhere";
        QTest::newRow("outside, through a file link in the project")
            << "project"
            << "project/link.pdf" << false << "elsewhere";
        QTest::newRow("in the project, through a link outside it")
            << "project"
            << "elsewhere/into.pdf" << true << "project";
        // Real paths are compared, but the project folder is returned as it was given, so the base
        // stays "project link".
        QTest::newRow("in the project, the project through a link")
            << "project link"
            << "project/sub/deep/spec.pdf" << true << "project link";
        QTest::newRow("no project") << ""
                                    << "elsewhere/spec.pdf" << false << "elsewhere";
        // Without a project there is nothing to compare, and the document's folder is used as
        // written, link and all.
        QTest::newRow("no project, through a folder link")
            << ""
            << "project/linked/spec.pdf" << false << "project/linked";
        // "plain" is a file, so nothing can exist below it and the project has no real path. That
        // must not make it match every document.
        QTest::newRow("a project folder that cannot be reached")
            << "plain/project"
            << "elsewhere/spec.pdf" << false << "elsewhere";
        // Neither path exists, so there are no real paths to compare and the written ones decide.
        QTest::newRow("a project folder that cannot be reached, the document lying in it by name")
            << "elsewhere/gone"
            << "elsewhere/gone/spec.pdf" << true << "elsewhere/gone";
    }
    void review_folder_of_each_placement() {
        QFETCH(QString, project);
        QFETCH(QString, document);
        QFETCH(bool, in_project);
        QFETCH(QString, base);
        QTemporaryDir dir;
        // The real path: the temporary folder may itself lie behind a link.
        const QDir root(QFileInfo(dir.path()).canonicalFilePath());
        for (const char* file :
             {"project/spec.pdf", "project/sub/deep/spec.pdf", "project 2/spec.pdf", "elsewhere/spec.pdf"}) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(file)).path()));
            QFile pdf(root.filePath(file));
            QVERIFY(pdf.open(QIODevice::WriteOnly));
        }
        QFile plain(root.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // QFile::link takes the target first and the new link second. The links come after the
        // files because the folders they are put in must exist by then.
        QVERIFY(QFile::link(root.filePath("elsewhere"), root.filePath("project/linked")));
        QVERIFY(QFile::link(root.filePath("elsewhere/spec.pdf"), root.filePath("project/link.pdf")));
        QVERIFY(QFile::link(root.filePath("project/spec.pdf"), root.filePath("elsewhere/into.pdf")));
        QVERIFY(QFile::link(root.filePath("project"), root.filePath("project link")));

        // An empty project must stay an empty string: root.filePath("") would return the root
        // folder itself, which contains all the documents.
        const QString project_path = project.isEmpty() ? QString() : root.filePath(project);
        const QString document_path = root.filePath(document);
        QCOMPARE(document_in_project(project_path, document_path), in_project);
        QCOMPARE(base_folder(project_path, document_path), root.filePath(base));
        // Just the folder is compared here; the file name has its own tests above.
        QCOMPARE(
            QFileInfo(review_file_path(base_folder(project_path, document_path), document_path, "R", ".json"))
                .absolutePath(),
            QDir(root.filePath(base)).filePath("Review and Response"));
    }

    void review_folder_is_created_once_with_its_parents() {
        QTemporaryDir dir;
        // Neither "new" nor "project" exists yet, so the call has to create three levels.
        const QString base = dir.filePath("new/project");
        const ReviewFolder created = ensure_review_folder(base);
        QCOMPARE(created.error, QString());
        QCOMPARE(created.path, QDir(base).filePath("Review and Response"));
        QVERIFY(QFileInfo(created.path).isDir());
        // The marker shows that a second call reuses the folder and does not empty or replace it.
        QFile marker(QDir(created.path).filePath("kept.json"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QCOMPARE(ensure_review_folder(base).path, created.path);
        QVERIFY(marker.exists());
    }

    void plain_file_named_like_the_review_folder_is_left_alone() {
        QTemporaryDir dir;
        QFile plain(dir.filePath("Review and Response"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("x");
        plain.close();
        const ReviewFolder folder = ensure_review_folder(dir.path());
        QCOMPARE(folder.error, QString());
        // The path comes back without an error although it is a file, so an empty error does not
        // prove that the path is a folder.
        QCOMPARE(folder.path, plain.fileName());
        QVERIFY(QFileInfo(folder.path).isFile());
    }

    void failed_creation_returns_the_base_folder_with_the_reason() {
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A folder cannot be created below a plain file, which makes the failure certain whatever
        // rights the test runs with.
        const QString base = dir.filePath("plain/project");
        const ReviewFolder folder = ensure_review_folder(base);
        // On failure the path is the base folder as given, not an empty string, so a caller has to
        // look at error to notice. The wording of the reason is left open.
        QCOMPARE(folder.path, base);
        QVERIFY(!folder.error.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(NamingTest)
#include "naming_test.moc"
