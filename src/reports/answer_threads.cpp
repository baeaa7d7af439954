#include "reports/answer_threads.h"

#include <QHash>

#include <algorithm>

#include "pdf/note_annotations.h"
#include "reports/comment_notes.h"

namespace tallimar {

namespace {

bool same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool is_note(const ThreadAnnotation& a) {
    return same(a.subtype, "Text") && !a.name.trimmed().isEmpty() && !a.in_reply_to && !a.group;
}

// The states of the review model; a state without a model is read as one of them, as the marked
// model has only Marked and Unmarked.
bool is_review_state(const ThreadAnnotation& a) {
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
    const bool dated =
        std::all_of(entries.begin(), entries.end(), [&](size_t i) { return all[i].modified.isValid(); });
    size_t best = entries.front();
    for (size_t i : entries)
        if (!dated || all[i].modified >= all[best].modified) best = i;
    return best;
}

QString joined_replies(const std::vector<ThreadAnnotation>& all, std::vector<size_t> replies) {
    const bool dated =
        std::all_of(replies.begin(), replies.end(), [&](size_t i) { return all[i].modified.isValid(); });
    if (dated)
        std::stable_sort(replies.begin(), replies.end(),
                         [&](size_t a, size_t b) { return all[a].modified < all[b].modified; });
    QStringList authors;
    for (size_t i : replies) {
        const QString author = all[i].author.trimmed();
        if (!author.isEmpty() && !authors.contains(author)) authors << author;
    }
    QStringList texts;
    for (size_t i : replies) {
        const QString text = plain_text(all[i].contents);
        const QString author = all[i].author.trimmed();
        texts << (authors.size() > 1 && !author.isEmpty() ? author + QStringLiteral(": ") + text : text);
    }
    return texts.join(QStringLiteral("\n\n"));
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
    CustomerAnswers result;
    // The first annotation of a key is the one a reference names.
    QHash<QString, size_t> by_key;
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].key.isEmpty() && !by_key.contains(all[i].key)) by_key.insert(all[i].key, i);

    std::vector<Thread> threads(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const ThreadAnnotation& a = all[i];
        if (!a.in_reply_to || a.group) continue;
        const bool state = is_other_state(a);
        if (state && !is_review_state(a)) continue;                // a reader's private check mark
        if (!state && plain_text(a.contents).isEmpty()) continue;  // nothing said

        // Up the chain of replies to the annotation that answers nothing.
        size_t at = i;
        size_t steps = 0;
        QString fault;
        while (all[at].in_reply_to) {
            const auto found = by_key.constFind(*all[at].in_reply_to);
            if (all[at].in_reply_to->isEmpty() || found == by_key.constEnd()) {
                fault = QStringLiteral("to a comment that is not in the file");
                break;
            }
            at = *found;
            if (++steps > all.size()) {
                fault = QStringLiteral("in a circle of replies to each other");
                break;
            }
        }
        if (fault.isEmpty() && !is_note(all[at]))
            fault = QStringLiteral("to a comment that is not one of the review's notes");
        if (!fault.isEmpty()) {
            result.skipped.push_back(page_place(a.page_index) + what(a) + u' ' + fault);
            continue;
        }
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
        const Thread& thread = threads[i];
        if (thread.replies.empty() && thread.states.empty()) continue;
        CustomerAnswer answer;
        const pdf::NoteName name = pdf::split_note_name(all[i].name.trimmed());
        answer.point = name.id;
        answer.key = name.key;
        answer.response = note_response(name.id, all[i].contents);
        if (!thread.states.empty())
            answer.status = point_status_of(*review_state(all[latest(all, thread.states)].state));
        answer.reply = joined_replies(all, thread.replies);
        if (!answer.status && answer.reply.isEmpty()) continue;
        answer.where = all[i].page_index >= 0
                           ? QStringLiteral("page %1, note %2").arg(all[i].page_index + 1).arg(answer.point)
                           : QStringLiteral("note %1").arg(answer.point);
        result.answers.push_back(answer);
    }
    return result;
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
            if (!c.isDigit() || c.unicode() > '9') return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        at += n;
        return value;
    };
    const int year = digits(4);
    if (year < 0) return {};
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
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

}  // namespace tallimar
