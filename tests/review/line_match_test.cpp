// How alike two lines' wordings are and which of their words changed: exact for the lines of a real
// document, bounded in time and memory for lines of any length.
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

#include "review/line_match.h"

using namespace tallimar;

namespace {

// The plain longest common run of words, from the whole table, taking each word as early as it can:
// what every comparison of ordinary lines must agree with.
std::pair<std::vector<bool>, std::vector<bool>> reference_common(const std::vector<LineWord>& a,
                                                                 const std::vector<LineWord>& b) {
    const size_t n = a.size(), m = b.size();
    std::vector<int> table((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> int& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) =
                a[i].folded == b[j].folded ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<bool> in_a(n, false), in_b(m, false);
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i].folded == b[j].folded) {
            in_a[i++] = in_b[j++] = true;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return {in_a, in_b};
}

// The words of line that the ranges cover, one list entry per range.
QStringList texts(const QString& line, const TextRanges& ranges) {
    QStringList out;
    for (const auto& [begin, end] : ranges) out << line.mid(begin, end - begin);
    return out;
}

// How many words of words lie in ranges.
int words_in(const std::vector<LineWord>& words, const TextRanges& ranges) {
    int count = 0;
    for (const LineWord& word : words)
        count += std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
            return range.first <= word.begin && word.end <= range.second;
        });
    return count;
}

// The ranges the reference finds, in changed_words' form.
TextRanges reference_ranges(const std::vector<LineWord>& words, const std::vector<bool>& common) {
    TextRanges ranges;
    for (size_t i = 0; i < words.size(); ++i) {
        if (common[i]) continue;
        if (!ranges.empty() && i > 0 && !common[i - 1])
            ranges.back().second = words[i].end;
        else
            ranges.emplace_back(words[i].begin, words[i].end);
    }
    return ranges;
}

long status_kb(const QByteArray& key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A line of count words "w0 w1 ...", every word its own.
QString numbered_words(int count, int first = 0) {
    QStringList words;
    words.reserve(count);
    for (int i = first; i < first + count; ++i) words << QStringLiteral("w%1").arg(i);
    return words.join(u' ');
}

}  // namespace

class LineMatchTest : public QObject {
    Q_OBJECT

private slots:
    void ordinary_lines_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("similarity");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("put_in");
        QTest::newRow("the same") << "Pumps to EN 809"
                                  << "pumps to en 809" << 1.0 << QStringList{} << QStringList{};
        QTest::newRow("one word of eight")
            << "The pump shall deliver 5 bar at rest"
            << "The pump shall deliver 6 bar at rest" << 0.875 << QStringList{"5"} << QStringList{"6"};
        QTest::newRow("both empty") << ""
                                    << "" << 1.0 << QStringList{} << QStringList{};
        QTest::newRow("one without words") << "--"
                                           << "Seals" << 0.0 << QStringList{} << QStringList{"Seals"};
        QTest::newRow("nothing shared") << "red green"
                                        << "blue" << 0.0 << QStringList{"red green"} << QStringList{"blue"};
        // Of two equally long runs, the words are taken as early as they can be.
        QTest::newRow("a word repeated") << "x a"
                                         << "a y a" << 0.4 << QStringList{"x"} << QStringList{"y a"};
        QTest::newRow("words moved") << "a b c d"
                                     << "c d a b" << 0.5 << QStringList{"a b"} << QStringList{"a b"};
        QTest::newRow("changed start and end") << "old start middle words old end"
                                               << "new start middle words new end" << 2.0 * 4 / 12
                                               << QStringList{"old", "old"} << QStringList{"new", "new"};
    }
    void ordinary_lines() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, similarity);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, put_in);
        QCOMPARE(word_similarity(a, b), similarity);
        const auto [in_a, in_b] = changed_words(a, b);
        QCOMPARE(texts(a, in_a), gone);
        QCOMPARE(texts(b, in_b), put_in);
    }

    // Lines of up to a few thousand words, from a small vocabulary so that there are many equally
    // good runs to choose from, come out as the whole table finds them.
    void ordinary_lines_agree_with_the_whole_table_data() {
        QTest::addColumn<int>("longest");
        QTest::addColumn<int>("vocabulary");
        QTest::newRow("short, few words") << 12 << 3;
        QTest::newRow("a long clause") << 300 << 8;
        QTest::newRow("a page as one line") << 1900 << 20;
    }
    void ordinary_lines_agree_with_the_whole_table() {
        QFETCH(int, longest);
        QFETCH(int, vocabulary);
        QRandomGenerator random(44);
        for (int round = 0; round < 40; ++round) {
            const auto line = [&] {
                QStringList words;
                const int count = int(random.bounded(longest + 1));
                for (int i = 0; i < count; ++i)
                    words << QStringLiteral("v%1").arg(random.bounded(vocabulary));
                return words.join(u' ');
            };
            const QString a = line();
            // Half the pairs are one line and an edit of it, half two lines apart.
            QString b = line();
            if (round % 2 == 0) {
                QStringList words = a.split(u' ', Qt::SkipEmptyParts);
                for (int k = 0; k < 3 && !words.isEmpty(); ++k)
                    words[random.bounded(int(words.size()))] = QStringLiteral("edit%1").arg(k);
                b = words.join(u' ');
            }
            const std::vector<LineWord> wa = line_words(a), wb = line_words(b);
            const auto [ref_a, ref_b] = reference_common(wa, wb);
            const auto [in_a, in_b] = changed_words(a, b);
            QCOMPARE(in_a, reference_ranges(wa, ref_a));
            QCOMPARE(in_b, reference_ranges(wb, ref_b));
            const auto shared = std::count(ref_a.begin(), ref_a.end(), true);
            if (!wa.empty() || !wb.empty())
                QCOMPARE(word_similarity(wa, wb), 2.0 * double(shared) / double(wa.size() + wb.size()));
        }
    }

    // Two lines of 25,000 words each: a table of every word pair would take 2.5 GB.
    void long_lines_in_bounded_memory_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("changed_at_least");  // words of b that are new
        QTest::addColumn<int>("changed_at_most");   // words of b reported as changed
        const QString line = numbered_words(25'000);
        // A few words changed and put in all along the line.
        QStringList edited = line.split(u' ');
        for (int at = 24'000; at > 0; at -= 2'000) {
            edited[at] = QStringLiteral("changed%1").arg(at);
            edited.insert(at + 7, QStringLiteral("added%1").arg(at));
        }
        QTest::newRow("a few words apart") << line << edited.join(u' ') << 24 << 60;
        QTest::newRow("nothing shared") << line << numbered_words(25'000, 100'000) << 25'000 << 25'000;
        QTest::newRow("one much longer") << line << numbered_words(40, 12'000) + " new" << 1 << 1;
        QTest::newRow("the same but a word") << line << QString(line).replace("w12345 ", "x12345 ") << 1 << 1;
    }
    void long_lines_in_bounded_memory() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, changed_at_least);
        QFETCH(int, changed_at_most);
        const std::vector<LineWord> wa = line_words(a), wb = line_words(b);
        QFile reset("/proc/self/clear_refs");
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
            QSKIP("the peak memory cannot be reset here");
        reset.close();
        const long before = status_kb("VmRSS");
        const auto [in_a, in_b] = changed_words(a, b);
        const double similarity = word_similarity(wa, wb);
        const long peak_growth_mb = (status_kb("VmHWM") - before) / 1024;
        qInfo("peak growth %ld MB", peak_growth_mb);
        QVERIFY2(peak_growth_mb < 200, qPrintable(QString::number(peak_growth_mb)));

        const int changed = words_in(wb, in_b);
        QVERIFY2(changed >= changed_at_least && changed <= changed_at_most,
                 qPrintable(QString::number(changed)));
        // What is reported as common is common: the words left out of the ranges of each line, in
        // order, are the same.
        const auto kept = [](const std::vector<LineWord>& words, const TextRanges& ranges) {
            QStringList out;
            for (const LineWord& word : words)
                if (!std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
                        return r.first <= word.begin && word.end <= r.second;
                    }))
                    out << word.folded;
            return out;
        };
        const QStringList common = kept(wa, in_a);
        QCOMPARE(kept(wb, in_b), common);
        QCOMPARE(similarity, 2.0 * double(common.size()) / double(wa.size() + wb.size()));
    }
};

QTEST_GUILESS_MAIN(LineMatchTest)
#include "line_match_test.moc"
