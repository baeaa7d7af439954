#include "reports/answer_threads.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

#include "pdf/note_annotations.h"
#include "reports/comment_notes.h"

namespace tallimar {

namespace {

// Ignores case because subtypes arrive as written, "Text" from a PDF and "text" from XFDF.
bool same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool is_note(const ThreadAnnotation& a) {
    return same(a.subtype, "Text") && !a.name.trimmed().isEmpty() && !a.in_reply_to && !a.group;
}

// The states of the review model; a state without a model is read as one of them, as the marked
// model has only Marked and Unmarked.
bool is_review_state(const ThreadAnnotation& a) {
    // The model decides when there is one: "Accepted" under the model "Marked" is no review state,
    // while "Accepted" without a model is.
    if (a.state.isEmpty() && a.state_model.isEmpty()) return false;
    if (!a.state_model.isEmpty()) return same(a.state_model, "Review");
    return !same(a.state, "Marked") && !same(a.state, "Unmarked");
}
bool is_other_state(const ThreadAnnotation& a) { return !a.state_model.isEmpty() || !a.state.isEmpty(); }

enum class ReviewState { Accepted, Rejected, Cancelled, Completed, None };

std::optional<ReviewState> review_state(const QString& text) {
    const QString t = text.trimmed();
    if (same(t, "Accepted")) return ReviewState::Accepted;
    if (same(t, "Rejected")) return ReviewState::Rejected;
    if (same(t, "Cancelled")) return ReviewState::Cancelled;
    if (same(t, "Completed")) return ReviewState::Completed;
    if (same(t, "None")) return ReviewState::None;
    return std::nullopt;
}

// None gives no status rather than Open, so match_answers keeps the status the point already has.
std::optional<PointStatus> point_status_of(ReviewState state) {
    switch (state) {
        case ReviewState::Accepted:
            return PointStatus::Accepted;
        case ReviewState::Rejected:
            return PointStatus::Rejected;
        case ReviewState::Completed:
        case ReviewState::Cancelled:
            return PointStatus::Closed;
        case ReviewState::None:
            break;
    }
    return std::nullopt;
}

QString page_place(int page_index) {
    return page_index >= 0 ? QStringLiteral("page %1: ").arg(page_index + 1) : QString();
}

QString what(const ThreadAnnotation& a) {
    const QString noun = is_other_state(a) ? QStringLiteral("a review state") : QStringLiteral("a reply");
    const QString author = a.author.trimmed();
    return author.isEmpty() ? noun : noun + QStringLiteral(" by ") + author;
}

// Line ends as the program keeps them; PDF and XFDF writers end lines with a carriage return.
QString plain_text(QString text) {
    // The pair goes first; replacing single returns first would turn "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.trimmed();
}

// The entries of one kind for one note, in file order.
struct Thread {
    std::vector<size_t> replies;
    std::vector<size_t> states;
};

// The index of the entry to take: the latest by date when every entry has one, ties and undated
// entries going by file order (the last wins).
size_t latest(const std::vector<ThreadAnnotation>& all, const std::vector<size_t>& entries) {
    // One entry without a date puts the whole list into file order, since it cannot be ranked
    // among the others. With entry 4 of 5 March and entry 7 of 2 March, entry 4 is taken; were
    // either undated, entry 7.
    const bool dated =
        std::all_of(entries.begin(), entries.end(), [&](size_t i) { return all[i].modified.isValid(); });
    // entries must not be empty; the caller checks that.
    size_t best = entries.front();
    for (size_t i : entries)
        if (!dated || all[i].modified >= all[best].modified) best = i;
    return best;
}

// The replies joined, oldest first; a join longer than the longest reply is cut (the mark giving
// its whole length), and the texts past the cut are not joined at all.
QString joined_replies(const std::vector<ThreadAnnotation>& all, std::vector<size_t> replies, bool* cut,
                       ReadBudget& budget) {
    const bool dated =
        std::all_of(replies.begin(), replies.end(), [&](size_t i) { return all[i].modified.isValid(); });
    if (dated)
        std::stable_sort(replies.begin(), replies.end(),
                         [&](size_t a, size_t b) { return all[a].modified < all[b].modified; });
    QSet<QString> authors;
    for (size_t i : replies) {
        budget.step();
        const QString author = all[i].author.trimmed();
        if (!author.isEmpty()) authors.insert(author);
        if (authors.size() > 1) break;
    }
    const qsizetype limit = answer_text_limit::reply;
    QString out;
    qsizetype whole = 0;
    for (size_t i : replies) {
        budget.step();
        const QString text = plain_text(all[i].contents);
        const QString author = all[i].author.trimmed();
        const QString piece =
            (out.isEmpty() && whole == 0 ? QString() : QStringLiteral("\n\n")) +
            (authors.size() > 1 && !author.isEmpty() ? author + QStringLiteral(": ") + text : text);
        whole += piece.size();
        if (out.size() <= limit) out += piece;
    }
    *cut = whole > limit;
    if (!*cut) return out;
    // The mark counts the whole join, also the replies that were never joined.
    return cut_text(out, limit, whole);
}

// Where the chain of replies above an annotation leads.
enum class Chain : unsigned char { Unknown, Walking, Note, Missing, Circle, TooDeep };
struct ChainEnd {
    Chain end = Chain::Unknown;
    size_t root = 0;   // the annotation that answers nothing, for Note
    size_t depth = 0;  // replies between it and the root, for Note
};

// Follows every chain of replies once: the end an annotation's chain reaches is kept, and a chain
// that meets a kept end or one being walked stops there.
std::vector<ChainEnd> chain_ends(const std::vector<ThreadAnnotation>& all,
                                 const QHash<QString, size_t>& by_key, ReadBudget& budget) {
    std::vector<ChainEnd> ends(all.size());
    std::vector<size_t> path;
    for (size_t start = 0; start < all.size(); ++start) {
        if (ends[start].end != Chain::Unknown) continue;
        path.clear();
        size_t at = start;
        ChainEnd reached;
        while (true) {
            budget.step();
            if (ends[at].end == Chain::Walking) {
                reached.end = Chain::Circle;
                break;
            }
            if (ends[at].end != Chain::Unknown) {
                reached = ends[at];
                break;
            }
            if (!all[at].in_reply_to) {
                ends[at] = {Chain::Note, at, 0};
                reached = ends[at];
                break;
            }
            ends[at].end = Chain::Walking;
            path.push_back(at);
            const auto found = by_key.constFind(*all[at].in_reply_to);
            if (all[at].in_reply_to->isEmpty() || found == by_key.constEnd()) {
                reached.end = Chain::Missing;
                reached.depth = 0;
                // The annotation itself refers to nothing: it is the end, not above it.
                ends[at] = reached;
                path.pop_back();
                break;
            }
            at = *found;
        }
        // Down the path again, the nearest to the end first.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            budget.step();
            ChainEnd& end = ends[*it];
            end = reached;
            if (reached.end == Chain::Note) {
                end.depth = reached.depth + 1;
                if (end.depth > max_reply_depth) end = {Chain::TooDeep, 0, 0};
            }
            reached = end;
        }
    }
    return ends;
}

// The response our note shows for point id: its text after "{id}: ", without the status and the
// internal remark that follow it in a note for the next round or for the team. A text that does
// not begin with the id (changed by hand) is kept whole: it matches no point's response, so the
// answer is not put on a point by its id alone.
QString note_response(const QString& id, const QString& contents) {
    QString text = plain_text(contents);
    const QString lead = id + QStringLiteral(": ");
    if (!text.startsWith(lead)) return text;
    text.remove(0, lead.size());
    qsizetype end = text.size();
    for (const QLatin1String tail : {QLatin1String(note_status_lead), QLatin1String(note_remark_lead)}) {
        const qsizetype at = text.indexOf(tail);
        if (at >= 0) end = std::min(end, at);
    }
    return text.left(end).trimmed();
}

}  // namespace

CustomerAnswers answers_from_threads(const std::vector<ThreadAnnotation>& all) {
    ReadBudget budget(QString{});
    return answers_from_threads(all, budget);
}

CustomerAnswers answers_from_threads(const std::vector<ThreadAnnotation>& all, ReadBudget& budget) {
    CustomerAnswers result;
    // The first annotation of a key is the one a reference names.
    QHash<QString, size_t> by_key;
    for (size_t i = 0; i < all.size(); ++i) {
        budget.step();
        if (!all[i].key.isEmpty() && !by_key.contains(all[i].key)) {
            budget.charge(ReadBudget::entry_overhead);
            by_key.insert(all[i].key, i);
        }
    }
    budget.charge(all.size() * (sizeof(ChainEnd) + sizeof(Thread)));
    const std::vector<ChainEnd> ends = chain_ends(all, by_key, budget);

    std::vector<Thread> threads(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        budget.step();
        const ThreadAnnotation& a = all[i];
        if (!a.in_reply_to || a.group) continue;
        const bool state = is_other_state(a);
        if (state && !is_review_state(a)) continue;                // a reader's private check mark
        if (!state && plain_text(a.contents).isEmpty()) continue;  // nothing said

        const size_t at = ends[i].root;
        const size_t steps = ends[i].depth;
        QString fault;
        switch (ends[i].end) {
            case Chain::Missing:
                fault = QStringLiteral("to a comment that is not in the file");
                break;
            case Chain::Circle:
                fault = QStringLiteral("in a circle of replies to each other");
                break;
            case Chain::TooDeep:
                fault = QStringLiteral("more than %1 replies below the note it answers")
                            .arg(QLocale(QLocale::English).toString(qint64(max_reply_depth)));
                break;
            case Chain::Note:
            case Chain::Unknown:
            case Chain::Walking:
                break;
        }
        if (fault.isEmpty() && !is_note(all[at]))
            fault = QStringLiteral("to a comment that is not one of the review's notes");
        if (!fault.isEmpty()) {
            result.skipped.push_back(page_place(a.page_index) + what(a) + u' ' + fault);
            budget.charge_text(result.skipped.back());
            continue;
        }
        budget.charge(sizeof(size_t));
        if (!state) {
            threads[at].replies.push_back(i);
            continue;
        }
        const QString id = pdf::split_note_name(all[at].name.trimmed()).id;
        if (steps != 1) {
            result.skipped.push_back(page_place(a.page_index) + what(a) +
                                     QStringLiteral(" set on a reply to note ") + id +
                                     QStringLiteral(", not on the note"));
        } else if (!review_state(a.state)) {
            result.skipped.push_back(
                page_place(a.page_index) +
                QStringLiteral("an unknown review state \"%1\" on note %2").arg(a.state.trimmed(), id));
        } else {
            threads[at].states.push_back(i);
        }
    }

    for (size_t i = 0; i < all.size(); ++i) {
        budget.step();
        const Thread& thread = threads[i];
        if (thread.replies.empty() && thread.states.empty()) continue;
        CustomerAnswer answer;
        const pdf::NoteName name = pdf::split_note_name(all[i].name.trimmed());
        const auto place = [&](const QString& id) {
            return all[i].page_index >= 0
                       ? QStringLiteral("page %1, note %2").arg(all[i].page_index + 1).arg(id)
                       : QStringLiteral("note %1").arg(id);
        };
        if (name.id.size() > answer_text_limit::point_id || name.key.size() > answer_text_limit::key) {
            const bool id_too_long = name.id.size() > answer_text_limit::point_id;
            result.skipped.push_back(
                place(id_too_long ? capped_text(name.id, answer_text_limit::point_id) : name.id) +
                QStringLiteral(": its name has a %1 longer than any point's (%2 characters at most)")
                    .arg(id_too_long ? QStringLiteral("point id") : QStringLiteral("key"))
                    .arg(id_too_long ? answer_text_limit::point_id : answer_text_limit::key));
            continue;
        }
        answer.point = name.id;
        answer.key = name.key;
        bool cut = false;
        answer.response =
            capped_text(note_response(name.id, all[i].contents), answer_text_limit::response, &cut);
        if (cut) answer.cut << QStringLiteral("response");
        if (!thread.states.empty())
            answer.status = point_status_of(*review_state(all[latest(all, thread.states)].state));
        answer.reply = joined_replies(all, thread.replies, &cut, budget);
        if (cut) answer.cut << QStringLiteral("reply");
        if (!answer.status && answer.reply.isEmpty()) continue;
        answer.where = place(answer.point);
        budget.charge_text(answer.reply);
        budget.charge_text(*answer.response);
        result.answers.push_back(std::move(answer));
    }
    return result;
}

void cap_annotation_texts(ThreadAnnotation& a) {
    a.key = capped_text(a.key, answer_text_limit::note_name);
    if (a.in_reply_to) a.in_reply_to = capped_text(*a.in_reply_to, answer_text_limit::note_name);
    a.subtype = capped_text(a.subtype, answer_text_limit::state);
    a.name = capped_text(a.name, answer_text_limit::note_name);
    a.author = capped_text(a.author, answer_text_limit::author);
    a.contents = capped_text(a.contents, answer_text_limit::note_contents);
    a.state = capped_text(a.state, answer_text_limit::state);
    a.state_model = capped_text(a.state_model, answer_text_limit::state);
}

QDateTime pdf_date_time(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("D:"))) t.remove(0, 2);
    qsizetype at = 0;
    // The next n digits as a number, or -1.
    const auto digits = [&](int n) {
        if (at + n > t.size()) return -1;
        int value = 0;
        for (int k = 0; k < n; ++k) {
            const QChar c = t[at + k];
            // isDigit also accepts digits of other scripts; those are refused, as subtracting '0'
            // would not give their value.
            if (!c.isDigit() || c.unicode() > '9') return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        at += n;
        return value;
    };
    const int year = digits(4);
    if (year < 0) return {};
    // Parts left out keep these values: "D:2026" is midnight on 1 January 2026.
    int parts[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
    for (int& part : parts) {
        if (at >= t.size() || !t[at].isDigit()) break;
        part = digits(2);
        if (part < 0) return {};
    }
    const QDate date(year, parts[0], parts[1]);
    const QTime time(parts[2], parts[3], parts[4]);
    if (!date.isValid() || !time.isValid()) return {};
    int offset = 0;
    if (at < t.size()) {
        const QChar sign = t[at++];
        if (sign == u'Z' || sign == u'z') {
            // "Z" may be followed by a zero offset ("Z00'00'"); nothing else.
        } else if (sign == u'+' || sign == u'-') {
            const int hours = digits(2);
            if (hours < 0 || hours > 23) return {};
            // The apostrophes may be missing: +0100, +01'00 and +01'00' read alike.
            if (at < t.size() && t[at] == u'\'') ++at;
            int minutes = 0;
            if (at < t.size()) {
                minutes = digits(2);
                if (minutes < 0 || minutes > 59) return {};
                if (at < t.size() && t[at] == u'\'') ++at;
            }
            offset = (hours * 60 + minutes) * 60 * (sign == u'-' ? -1 : 1);
        } else {
            return {};
        }
        const QString rest = t.mid(at);
        if (sign == u'Z' || sign == u'z') {
            if (!rest.isEmpty() && rest != QLatin1String("00'00'") && rest != QLatin1String("00'00"))
                return {};
        } else if (!rest.isEmpty()) {
            return {};
        }
    }
    // The offset says how far the written time is ahead of UTC, so it is taken off:
    // 03:04:05+01'00' has an offset of 3600 seconds and gives 02:04:05.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

}  // namespace tallimar
