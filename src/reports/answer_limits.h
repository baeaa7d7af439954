#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <exception>

#include "base/error.h"
#include "reports/export_progress.h"

namespace tallimar {

// The most characters of each text an import takes from a file that came back. A returned file is
// written by someone else's program and may hold anything; what is taken from it ends up in the
// comment file, the preview and every report, so each text has a bound far beyond a real one.
namespace answer_text_limit {
// A spreadsheet cell holds at most 32,767 characters: no real reply, disposition or response is
// longer, and the matrix export writes none longer.
inline constexpr qsizetype reply = 32767;
inline constexpr qsizetype disposition = 32767;
inline constexpr qsizetype response = 32767;
// A point id is its page number and its number on the page ("12.34"); a key is one made by
// new_point_key or derived_point_key. Ids and keys longer than these are no point's: the answer is
// not matched at all.
inline constexpr qsizetype point_id = 64;
inline constexpr qsizetype key = 128;
inline constexpr qsizetype author = 256;
inline constexpr qsizetype date = 64;
// A review state and its model ("Accepted", "Review"), an annotation's kind ("Text").
inline constexpr qsizetype state = 64;
// A note's whole text: its response, and in a note for the next round or the team its status and
// internal remark after it.
inline constexpr qsizetype note_contents = 3 * response;
// A note's name: its point id, "#" and its key.
inline constexpr qsizetype note_name = point_id + 1 + key;
// A file name: 255 bytes on every file system the program runs on.
inline constexpr qsizetype document = 255;
}  // namespace answer_text_limit

// text as it is when it has at most limit characters; else its first characters and a mark that
// says it was cut and how long it was: "... [cut: 1,040,000 characters]". The mark is outside the
// limit, so a cut text is recognisable and never mistaken for a whole one.
QString capped_text(const QString& text, qsizetype limit, bool* cut = nullptr);
// The first limit characters of text, marked as cut from a text of whole_size characters: for a
// text that was never made whole because it would have been too long.
QString cut_text(const QString& text, qsizetype limit, qsizetype whole_size);

// The end of a cut text, as capped_text writes it.
inline constexpr char text_cut_mark[] = " [cut: ";

// Why a returned file was not read: a limit it met, said for the user.
class ReadRefused : public Error {
public:
    using Error::Error;
};

// The user gave the read up; nothing of it is kept and nothing needs saying.
class ReadCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// What reading one returned file may take: memory counted for everything the reading makes (the
// unpacked bytes, cells, shared strings, texts, the containers that hold them), rows, cells and
// time. Every loop of a reader calls step(), so that a cancel or the end of the time ends the read
// within a moment. Not thread-safe: one budget serves one read on one thread.
class ReadBudget {
public:
    struct Limits {
        std::size_t memory = std::size_t(512) << 20;
        qint64 rows = 100000;
        qint64 cells = 2000000;
        std::chrono::milliseconds time = std::chrono::seconds(120);
    };

    // source_name is the file's name as the messages say it; progress, when given, is advanced as
    // the read goes on and its cancel ends the read.
    explicit ReadBudget(QString source_name, ExportProgress* progress = nullptr);
    ReadBudget(QString source_name, ExportProgress* progress, const Limits& limits);

    // Counts bytes against the memory budget; throws ReadRefused once it is spent.
    void charge(std::size_t bytes);
    // A text held by the reading: its characters and what a string costs besides.
    void charge_text(const QString& text) { charge(text_cost(text.size())); }
    static std::size_t text_cost(qsizetype characters) {
        return std::size_t(std::max<qsizetype>(characters, 0)) * sizeof(QChar) + string_overhead;
    }
    // One more row, one more cell; throw ReadRefused past their cap.
    void add_row();
    void add_cell();
    // Throws ReadCancelled once the user cancelled, ReadRefused once the time is up. Cheap enough to
    // call for every token of a file.
    void step();

    // What a row is and how many there may be: "rows" of a table, "comments" of a PDF or XFDF file.
    void count_rows_as(const QString& noun, qint64 cap) {
        row_noun_ = noun;
        limits_.rows = cap;
    }

    std::size_t used() const { return used_; }
    const Limits& limits() const { return limits_; }
    const QString& source_name() const { return source_name_; }

    // What a string or a container entry costs beyond its characters (header, allocation).
    static constexpr std::size_t string_overhead = 48;
    static constexpr std::size_t entry_overhead = 64;

private:
    QString source_name_;
    QString row_noun_ = QStringLiteral("rows");
    ExportProgress* progress_ = nullptr;
    Limits limits_;
    std::size_t used_ = 0;
    qint64 rows_ = 0;
    qint64 cells_ = 0;
    unsigned steps_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace tallimar
