// How text is split into the index's words and how a typed query becomes the index's expression: the
// folding is the points panel's, every script is split where Unicode puts word boundaries, and
// nothing typed reaches the full-text module as an operator.
#include <QTest>

#include "review/point_filter.h"
#include "search/search_query.h"
#include "search/search_words.h"

using namespace tallimar;

// Three steps of the search are checked without an index: search_words cuts text into folded words
// that remember their place in the original, parse_search_query and fts_expression turn typed text
// into a full-text expression, and phrase_matches finds the query's words again in a line. Text
// and query must be split and folded alike, or a word in the index could not be found by typing
// it. The tests share no state; each table of rows feeds the slot of the same name without
// "_data".
class SearchWordsTest : public QObject {
    Q_OBJECT

private slots:
    void words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("latin, case and accents")
            << "Flänsch PN16, ÅNGSTRÖM" << QStringList{"flansch", "pn16", "angstrom"};
        // Punctuation separates words, so 3.2 gives "3" and "2", while letters and digits that
        // touch stay together, as in "pn16" above.
        QTest::newRow("parts of a code") << "PN-16 / 3.2" << QStringList{"pn", "16", "3", "2"};
        // One character folds to two letters here, so a folded word can be longer than its source
        // and its offsets do not fit the original text.
        QTest::newRow("ligature") << QString::fromUtf8("\xef\xac\x81nal") << QStringList{"final"};
        QTest::newRow("greek") << QString::fromUtf8("Ελληνικά κείμενο") << QStringList{"ελληνικα", "κειμενο"};
        QTest::newRow("cyrillic") << QString::fromUtf8("Трубопровод Ду50")
                                  << QStringList{"трубопровод", "ду50"};
        // Each ideograph is a word of its own, which lets a search find a term inside a run
        // without blanks.
        QTest::newRow("chinese without blanks")
            << QString::fromUtf8("管道法兰PN16") << QStringList{"管", "道", "法", "兰", "pn16"};
        // The voicing mark is a combining mark once decomposed, and goes like an accent.
        QTest::newRow("japanese kana and kanji")
            << QString::fromUtf8("ひらがな漢字") << QStringList{"ひ", "ら", "か", "な", "漢", "字"};
        // Each of these characters takes two QChars, so a word's start and end must enclose the
        // whole surrogate pair.
        QTest::newRow("ideograph beyond the basic plane")
            << QString::fromUtf8("\xf0\xa0\x80\x80\xf0\xa0\x80\x81")
            << QStringList{QString::fromUtf8("\xf0\xa0\x80\x80"), QString::fromUtf8("\xf0\xa0\x80\x81")};
        QTest::newRow("nothing but punctuation") << "  -- ; ..  " << QStringList{};
    }
    void words() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QStringList found;
        for (const SearchWord& word : search_words(text)) {
            found << word.folded;
            // Each word is the folding of the original characters it says it came from.
            QCOMPARE(word.folded, fold_with_sources(text.mid(word.start, word.end - word.start)).text);
        }
        QCOMPARE(found, words);
        // The indexed form is the same folded words joined by single blanks, and an empty string
        // when there are none.
        QCOMPARE(indexed_words(text), words.join(' '));
    }

    // The project search and the points panel must fold alike, or the same typed word would match
    // in one and not in the other.
    void folding_is_the_points_panels() {
        for (const QString& text : {QStringLiteral("Flänsch"), QString::fromUtf8("ÇA VA Ærø"),
                                    QString::fromUtf8("ﬁ ² ½"), QString::fromUtf8("管道 Ελλάδα")})
            QCOMPARE(fold_with_sources(text).text, fold_for_matching(text));
    }

    void query_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expression");
        QTest::newRow("word") << "PN16"
                              << "\"pn16\"";
        QTest::newRow("words") << "Flänsch  pn16"
                               << "\"flansch\" \"pn16\"";
        QTest::newRow("phrase") << "\"Exact  Phrase\""
                                << "\"exact phrase\"";
        QTest::newRow("prefix") << "flan*"
                                << "\"flan\"*";
        QTest::newRow("phrase prefix") << "\"pipe fla\"*"
                                       << "\"pipe fla\"*";
        // A typed word that splits into parts becomes a phrase, so "pn" and "16" must stand side
        // by side, as they do in the indexed form of PN-16.
        QTest::newRow("word of parts") << "PN-16"
                                       << "\"pn 16\"";
        QTest::newRow("chinese") << QString::fromUtf8("管道") << QString::fromUtf8("\"管 道\"");
        // A quote left open runs to the end of the input, so a phrase still being typed is already
        // a valid expression.
        QTest::newRow("unclosed quote") << "pump \"of the"
                                        << "\"pump\" \"of the\"";
        // Every word is folded and quoted, so NEAR, OR and NOT lose their meaning as operators.
        // "NEAR(a" has no blank in it and becomes one phrase of two words.
        QTest::newRow("operators are words") << "NEAR(a b) OR c NOT d"
                                             << "\"near a\" \"b\" \"or\" \"c\" \"not\" \"d\"";
        // Only blanks and quotes part the terms: "b}:z" stays one term and gives the phrase "b z",
        // while "{a" leaves just "a".
        QTest::newRow("quote and column syntax") << "words: \"x\" ^y {a b}:z"
                                                 << "\"words\" \"x\" \"y\" \"a\" \"b z\"";
        // Terms without a word in them are dropped, and with none left the expression is empty.
        QTest::newRow("nothing to find") << "* \"\" -- "
                                         << "";
    }
    void query() {
        QFETCH(QString, typed);
        QFETCH(QString, expression);
        QCOMPARE(fts_expression(parse_search_query(typed)), expression);
    }

    void matches_in_a_line_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // Matching is done on folded words, but the range found covers the original spelling,
        // accent included.
        QTest::newRow("accented in the text") << "Der Flänsch nach PN16."
                                              << "flansch" << QStringList{"Flänsch"};
        QTest::newRow("phrase") << "flanges to PN16 as per the piping"
                                << "\"as per the\"" << QStringList{"as per the"};
        QTest::newRow("phrase out of order") << "per as the"
                                             << "\"as per\"" << QStringList{};
        // The star matches words that begin with "flange"; "fla" is shorter than the prefix and
        // stays out.
        QTest::newRow("prefix") << "Flanges, flanged and fla"
                                << "flange*" << QStringList{"Flanges", "flanged"};
        QTest::newRow("whole words only") << "Flanges"
                                          << "flange" << QStringList{};
        // The two typed ideographs form a phrase, so they give one range over both and not two.
        QTest::newRow("chinese inside a run") << QString::fromUtf8("本管道法兰") << QString::fromUtf8("管道")
                                              << QStringList{QString::fromUtf8("管道")};
        // Matches come in the order of the line, not of the query: PN16 is first although pn25 was
        // typed first.
        QTest::newRow("each of two words") << "PN16 or PN25"
                                           << "pn25 pn16" << QStringList{"PN16", "PN25"};
    }
    void matches_in_a_line() {
        QFETCH(QString, line);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QStringList shown;
        // The end is exclusive, so end - start is the length, and a phrase's range includes the
        // blanks between its words.
        for (const auto& [start, end] : phrase_matches(search_words(line), parse_search_query(typed)))
            shown << line.mid(start, end - start);
        QCOMPARE(shown, found);
    }
};

QTEST_MAIN(SearchWordsTest)
#include "search_words_test.moc"
