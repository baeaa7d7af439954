/*
 * Pins the exact bytes the JSON writer produces and the texts the reader accepts or refuses. Qt
 * Test runs each private slot whose name lacks the _data ending; where a twin with that ending
 * exists, it fills a table first and the slot then runs once per row, fetching columns by name.
 * Most checks are round trips: a value is written, compared with literal text, and read again.
 * Refusals are expected as JsonError, and its offset is turned into a line and column where the
 * position matters. The slots share no state, so their order is free.
 */
#include <QTest>
#include <cmath>
#include <limits>
#include <string>

#include "files/json_text.h"

using namespace tallimar;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, which has to know
// std::string. The declaration must stand at global scope, before its first use.
Q_DECLARE_METATYPE(std::string)

class JsonTextTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fence in both notations: fixed form runs from 1e-04 up to just below 1e16, exponent
    // form covers the rest, with a sign and at least two exponent digits. Whole numbers keep ".0",
    // so they are read back as doubles and not as integers.
    void doubles_use_shortest_round_trip_form_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::string>("text");
        QTest::newRow("half") << 0.5 << std::string("0.5");
        QTest::newRow("one") << 1.0 << std::string("1.0");
        QTest::newRow("two thirds") << 2.0 / 3.0 << std::string("0.6666666666666666");
        QTest::newRow("negative quarter") << -0.25 << std::string("-0.25");
        QTest::newRow("zero") << 0.0 << std::string("0.0");
        QTest::newRow("negative zero") << -0.0 << std::string("-0.0");
        QTest::newRow("just below fixed") << 1e-05 << std::string("1e-05");
        QTest::newRow("smallest fixed") << 1e-04 << std::string("0.0001");
        QTest::newRow("small fraction") << 0.00012 << std::string("0.00012");
        QTest::newRow("small with digits") << 2.5e-07 << std::string("2.5e-07");
        // Doubles between 2^53 and 2^54 lie 2 apart, so this is the last one before 1e16. Together
        // with the next row it pins the switch to exponent form to neighbouring values.
        QTest::newRow("largest fixed") << 9999999999999998.0 << std::string("9999999999999998.0");
        QTest::newRow("first exponent") << 1e16 << std::string("1e+16");
        QTest::newRow("big with digits") << -1.5e300 << std::string("-1.5e+300");
        // The sum is computed before it is streamed, as + binds tighter than <<. Its double
        // differs from that of 0.3, so all 17 digits are needed to get it back.
        QTest::newRow("sum rounding") << 0.1 + 0.2 << std::string("0.30000000000000004");
        QTest::newRow("mixed") << 123456.789 << std::string("123456.789");
        QTest::newRow("max") << std::numeric_limits<double>::max() << std::string("1.7976931348623157e+308");
        QTest::newRow("denormal") << 5e-324 << std::string("5e-324");
    }
    void doubles_use_shortest_round_trip_form() {
        QFETCH(double, value);
        QFETCH(std::string, text);
        QCOMPARE(write_json_text(Json(value), JsonEscaping::KeepNonAscii), text);
        // What is written reads back as the very same double.
        const double back = read_json_text(text).get<double>();
        // The == below holds 0.0 and -0.0 equal, so a lost minus sign on zero would show only
        // here.
        QCOMPARE(std::signbit(back), std::signbit(value));
        QVERIFY(back == value);
    }

    void numbers_read_are_written_back_in_their_kind() {
        // 18446744073709551615 is 2^64 - 1: it fits only an unsigned 64-bit integer and would lose
        // digits as a double. 1.0 must not turn into 1, while 2.50 may lose its zero because the
        // value, not the spelling, is kept.
        const std::string text = "[\n    3,\n    -7,\n    18446744073709551615,\n    1.0,\n    2.50\n]";
        QCOMPARE(write_json_text(read_json_text(text), JsonEscaping::KeepNonAscii, "\n"),
                 std::string("[\n    3,\n    -7,\n    18446744073709551615,\n    1.0,\n    2.5\n]"));
    }

    // JSON has no literal for NaN or infinity, so writing must throw instead of producing text the
    // reader refuses. Each escaping mode is tried once.
    void non_finite_numbers_are_refused() {
        QVERIFY_THROWS_EXCEPTION(JsonError, write_json_text(Json(std::nan("")), JsonEscaping::KeepNonAscii));
        QVERIFY_THROWS_EXCEPTION(JsonError, write_json_text(Json(std::numeric_limits<double>::infinity()),
                                                            JsonEscaping::AsciiOnly));
    }

    // Each row gives the raw text and its expected form in both modes. Quotes, backslashes and
    // control characters below 0x20 are escaped in both; the modes part from 0x7f upwards.
    void strings_are_escaped_per_mode_data() {
        QTest::addColumn<std::string>("raw");
        QTest::addColumn<std::string>("keep");
        QTest::addColumn<std::string>("ascii");
        QTest::newRow("quote and backslash")
            << std::string("a\"b\\c/") << std::string("\"a\\\"b\\\\c/\"") << std::string("\"a\\\"b\\\\c/\"");
        QTest::newRow("short escapes") << std::string("\b\f\n\r\t") << std::string("\"\\b\\f\\n\\r\\t\"")
                                       << std::string("\"\\b\\f\\n\\r\\t\"");
        QTest::newRow("other controls") << std::string("\x01\x1f", 2) << std::string("\"\\u0001\\u001f\"")
                                        << std::string("\"\\u0001\\u001f\"");
        // The length 3 is needed: built from the pointer alone, the string would end at the NUL
        // and hold just "a".
        QTest::newRow("nul") << std::string("a\0b", 3) << std::string("\"a\\u0000b\"")
                             << std::string("\"a\\u0000b\"");
        // JSON allows 0x7f unescaped, so KeepNonAscii leaves it as it is. AsciiOnly escapes it
        // although it is an ASCII code.
        QTest::newRow("delete") << std::string("\x7f") << std::string("\"\x7f\"")
                                << std::string("\"\\u007f\"");
        QTest::newRow("umlaut") << std::string("prüfen") << std::string("\"prüfen\"")
                                << std::string("\"pr\\u00fcfen\"");
        QTest::newRow("cjk") << std::string("図面") << std::string("\"図面\"")
                             << std::string("\"\\u56f3\\u9762\"");
        // Four hex digits cannot hold U+1F600, so it becomes a surrogate pair: less 0x10000 it is
        // 0xF600, whose upper bits 0x3D give d83d and whose lower ten bits 0x200 give de00.
        QTest::newRow("above bmp") << std::string("x\U0001F600") << std::string("\"x\U0001F600\"")
                                   << std::string("\"x\\ud83d\\ude00\"");
    }
    void strings_are_escaped_per_mode() {
        QFETCH(std::string, raw);
        QFETCH(std::string, keep);
        QFETCH(std::string, ascii);
        QCOMPARE(write_json_text(Json(raw), JsonEscaping::KeepNonAscii), keep);
        QCOMPARE(write_json_text(Json(raw), JsonEscaping::AsciiOnly), ascii);
        // Both spellings must decode to the same raw bytes, so the mode changes the file's look
        // and never its content.
        QCOMPARE(read_json_text(keep).get<std::string>(), raw);
        QCOMPARE(read_json_text(ascii).get<std::string>(), raw);
    }

    void keys_are_escaped_like_values() {
        Json object = Json::object();
        object["Ref \"ä\""] = 1;
        QCOMPARE(write_json_text(object, JsonEscaping::AsciiOnly, "\n"),
                 std::string("{\n    \"Ref \\\"\\u00e4\\\"\": 1\n}"));
    }

    // Neither z, a, m, b nor y, x is alphabetical, so an object type that sorts its keys would
    // fail here. Empty objects and arrays stay on one line, filled ones indent by four spaces per
    // level, and no line end follows the last brace.
    void layout_keeps_order_and_uses_given_line_end() {
        const std::string text =
            "{\"z\": {}, \"a\": [], \"m\": [true, false, null, {\"k\": \"v\"}], \"b\": {\"y\": 1, \"x\": "
            "{\"w\": []}}}";
        const std::string expected =
            "{\r\n"
            "    \"z\": {},\r\n"
            "    \"a\": [],\r\n"
            "    \"m\": [\r\n"
            "        true,\r\n"
            "        false,\r\n"
            "        null,\r\n"
            "        {\r\n"
            "            \"k\": \"v\"\r\n"
            "        }\r\n"
            "    ],\r\n"
            "    \"b\": {\r\n"
            "        \"y\": 1,\r\n"
            "        \"x\": {\r\n"
            "            \"w\": []\r\n"
            "        }\r\n"
            "    }\r\n"
            "}";
        QCOMPARE(write_json_text(read_json_text(text), JsonEscaping::KeepNonAscii, "\r\n"), expected);
        QCOMPARE(write_json_text(Json::object(), JsonEscaping::KeepNonAscii), std::string("{}"));
    }

    void platform_line_end_is_the_default() {
        Json object = {{"a", 1}};
        const std::string end(platform_line_end());
#ifdef _WIN32
        QCOMPARE(end, std::string("\r\n"));
#else
        QCOMPARE(end, std::string("\n"));
#endif
        // The third argument is left out on purpose, so the writer has to use its own default line
        // end.
        QCOMPARE(write_json_text(object, JsonEscaping::KeepNonAscii), "{" + end + "    \"a\": 1" + end + "}");
    }

    // Each row must throw JsonError itself; another exception type, or a value returned after
    // partial reading, fails the row.
    void malformed_text_is_refused_data() {
        QTest::addColumn<std::string>("text");
        QTest::newRow("empty") << std::string();
        QTest::newRow("byte-order mark") << std::string("\xEF\xBB\xBF{}");
        QTest::newRow("invalid utf-8 in string") << std::string("{\"a\": \"\xff\"}");
        // 0xC0 0xAF spells "/" (0x2F) in two bytes, while UTF-8 permits only the shortest form.
        QTest::newRow("overlong utf-8") << std::string("\"\xC0\xAF\"");
        // The literal is split because a hex escape takes every hex digit after it: joined, the
        // "fe" of "fen" would be read as part of \xfc.
        QTest::newRow("latin-1 text") << std::string(
            "{\"a\": \"pr\xfc"
            "fen\"}");
        QTest::newRow("nan") << std::string("[NaN]");
        QTest::newRow("infinity") << std::string("[-Infinity]");
        // 1e400 exceeds the largest double, about 1.8e308. Read as infinity, it could not be
        // written again.
        QTest::newRow("overflowing number") << std::string("[1e400]");
        QTest::newRow("trailing garbage") << std::string("{} x");
        QTest::newRow("trailing comma") << std::string("{\"a\": 1,}");
        QTest::newRow("single quotes") << std::string("{'a': 1}");
        QTest::newRow("comment") << std::string("{} // note");
        // The brackets balance, so depth alone is the reason for refusal. One level less is
        // accepted in depth_limit_counts_structure_only.
        QTest::newRow("too deep") << std::string(max_json_depth + 1, '[') +
                                         std::string(max_json_depth + 1, ']');
        QTest::newRow("too deep, unclosed") << std::string(100000, '{');
    }
    void malformed_text_is_refused() {
        QFETCH(std::string, text);
        QVERIFY_THROWS_EXCEPTION(JsonError, read_json_text(text));
    }

    // A key twice in one object would lose one of its values on reading: it is refused where the
    // second one stands, at any depth, also when the two are spelled differently.
    void duplicate_keys_are_refused_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("words");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("top level") << std::string("{\n    \"0\": {},\n    \"0\": {}\n}")
                                   << std::string("\"0\"") << 3 << 5;
        QTest::newRow("point id") << std::string(
                                         "{\"2\": {\n  \"3.1\": {},\n  \"3.2\": {\"internal\": \"a\"},\n"
                                         "  \"3.2\": {\"internal\": \"b\"}}}")
                                  << std::string("\"3.2\"") << 4 << 3;
        QTest::newRow("record field") << std::string("{\"0\": {\"1.1\": {\"norm_x\": 0.1, \"norm_x\": 0.2}}}")
                                      << std::string("\"norm_x\"") << 1 << 31;
        QTest::newRow("escaped spelling")
            << std::string("{\"ab\": 1, \"\\u0061b\": 2}") << std::string("\"ab\"") << 1 << 11;
        QTest::newRow("object inside an array")
            << std::string("[1, {\"k\": [], \"k\": null}]") << std::string("\"k\"") << 1 << 15;
        // The brackets and the "a" inside the text value must not count as structure, and the "a"
        // within "b" belongs to another object. Only the second "b" is a duplicate, its quote
        // being the 35th character.
        QTest::newRow("after a text with brackets")
            << std::string("{\"a\": \"{\\\"a\\\": [\", \"b\": {\"a\": 1}, \"b\": 2}") << std::string("\"b\"")
            << 1 << 35;
    }
    void duplicate_keys_are_refused() {
        QFETCH(std::string, text);
        QFETCH(std::string, words);
        QFETCH(int, line);
        QFETCH(int, column);
        try {
            read_json_text(text);
            QFAIL("a duplicate key was read");
        } catch (const JsonError& error) {
            // An exact comparison: plain() carries no position, which comes from offset() alone.
            QCOMPARE(error.plain(), "duplicate key " + words);
            QVERIFY(error.offset() != std::string::npos);
            const TextPlace place = place_in_text(text, error.offset());
            QCOMPARE(int(place.line), line);
            QCOMPARE(int(place.column), column);
        }
    }

    // The same key in different objects is no duplicate.
    void equal_keys_in_different_objects_are_read() {
        const Json value = read_json_text(
            R"({"0": {"1.1": {"internal": "a"}}, "1": {"1.1": {"internal": "b"}}, "x": [{"k": 1}, {"k": 2}]})");
        QCOMPARE(value["1"]["1.1"]["internal"].get<std::string>(), std::string("b"));
        QCOMPARE(value["x"][1]["k"].get<int>(), 2);
    }

    // The error stands at the closing brace, where a further key was expected, and not at the
    // comma on the line before. The wording is free as long as it mentions the comma.
    void trailing_comma_is_named() {
        try {
            read_json_text("{\n    \"a\": \"x\",\n}");
            QFAIL("a trailing comma was read");
        } catch (const JsonError& error) {
            QVERIFY2(QString::fromStdString(error.plain()).contains("comma"), error.plain().c_str());
            const TextPlace place = place_in_text("{\n    \"a\": \"x\",\n}", error.offset());
            QCOMPARE(int(place.line), 3);
            QCOMPARE(int(place.column), 1);
        }
    }

    // Offsets are bytes from 0 to the first character of the value, its opening quote or bracket
    // included. Only members of the outermost object count, so a key found deeper or as an array
    // element gives none.
    void member_value_offsets_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("key");
        QTest::addColumn<int>("offset");  // -1: none
        const std::string record = "{\n    \"Projectname\": \"A\",\n    \"Date\": 2024\n}";
        QTest::newRow("second member") << record << std::string("Date") << int(record.find("2024"));
        QTest::newRow("first member") << record << std::string("Projectname") << int(record.find("\"A\""));
        QTest::newRow("missing") << record << std::string("Specs") << -1;
        QTest::newRow("nested only") << std::string(R"({"a": {"Date": 1}})") << std::string("Date") << -1;
        QTest::newRow("not an object") << std::string(R"(["Date", 1])") << std::string("Date") << -1;
        // The search has to step over the whole value of "a", inner array and object included,
        // before it meets "Date"; the "[" of its value is at offset 36.
        QTest::newRow("after a nested object")
            << std::string(R"({"a": {"b": [1, {"c": 2}]}, "Date": [3]})") << std::string("Date") << 36;
    }
    void member_value_offsets() {
        QFETCH(std::string, text);
        QFETCH(std::string, key);
        QFETCH(int, offset);
        const std::size_t found = member_value_offset(text, key);
        // npos is tested before the narrowing to int, so that "none" compares as the table's -1.
        QCOMPARE(found == std::string::npos ? -1 : int(found), offset);
    }

    void depth_limit_counts_structure_only() {
        // Exactly max_json_depth levels must pass, and the writer must cope with what the reader
        // lets through.
        const std::string deepest = std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
        QCOMPARE(write_json_text(read_json_text(deepest), JsonEscaping::KeepNonAscii).size() > 0, true);
        // Brackets inside texts, escaped quotes included, are not nesting.
        const std::string text =
            "{\"a\\\"" + std::string(1000, '[') + "\": \"" + std::string(1000, '{') + "\"}";
        // The key holds an escaped quote followed by 1000 brackets. Mistaking that quote for the
        // key's end would make the brackets look like nesting.
        QCOMPARE(read_json_text(text).begin().value().get<std::string>(), std::string(1000, '{'));
    }
};

QTEST_GUILESS_MAIN(JsonTextTest)
#include "json_text_test.moc"
