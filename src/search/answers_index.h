#pragma once

#include <QString>
#include <vector>

struct sqlite3;

namespace tallimar {

// One response that was given to the customer in a project: the text alone (without the dialog's
// header line), where it stood, and in which project.
struct EarlierAnswer {
    QString project_folder;
    QString project_name;
    QString project_date;
    QString document;
    QString point_id;
    QString clause;         // the clause the point stood in, or empty
    QString text_at_point;  // the sentence the point stood at, or empty
    QString text;           // what the customer read
};

// The responses of every project the user has opened, in one SQLite database in the user's cache
// folder beside the project indexes, so that a clause answered in one tender is offered in the next.
// One object is one connection: use it on one thread. A file that is damaged or of another build is
// made anew: it is rebuilt from the projects as they are opened again.
class AnswersIndex {
public:
    explicit AnswersIndex(const QString& path = default_path());
    ~AnswersIndex();
    AnswersIndex(const AnswersIndex&) = delete;
    AnswersIndex& operator=(const AnswersIndex&) = delete;

    static QString default_path();
    // The key a project folder is kept under.
    static QString folder_key(const QString& project_folder);

    // The project's answers, replacing what the index held of it.
    void set_project(const QString& folder, const QString& name, const QString& date,
                     const std::vector<EarlierAnswer>& answers);
    void remove_project(const QString& folder);

    // Up to limit answers whose point best matches point_text (its clause and the sentence at it),
    // then typed (the response words typed so far); none of the project open_folder. One text given
    // in several points is offered once.
    std::vector<EarlierAnswer> find(const QString& point_text, const QString& typed,
                                    const QString& open_folder, int limit = 5) const;

    // The most characters of one answer that the index keeps.
    static constexpr int answer_limit = 20'000;
    // The most words of the point and of the typed text that a lookup asks for.
    static constexpr int query_words = 40;

private:
    void open();
    void create_schema();

    QString path_;
    sqlite3* db_ = nullptr;
};

// Where an answer was given, as the comment dialog names it: "Project (date) · clause".
QString answer_source(const EarlierAnswer& answer);

// The query in the full-text module's syntax: the distinct words of text (at most
// AnswersIndex::query_words, words shorter than three characters left out) quoted and joined by OR,
// under the column given; empty when text has no such word.
QString answer_words_expression(const QString& column, const QString& text);

}  // namespace tallimar
