// The bar that says who else has the open document, and the window's answers to it.
#include <QDate>

#include "app/main_window.h"
#include "review/notice_bar.h"
#include "review/review_commands.h"

namespace tallimar {

namespace {

// The moment is turned to local time before its date is compared with today's. A session begun at
// 23:50 yesterday therefore shows its date as well, while one begun this morning shows only the
// hour and minute.
QString since_text(const QDateTime& since) {
    const QDateTime local = since.toLocalTime();
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString presence_line(const Presence& other) {
    // An empty user name reads as "Someone", so the sentence still has a subject; the host is
    // given either way.
    QString line = QStringLiteral("%1 (host %2) has this document open since %3")
                       .arg(other.user.isEmpty() ? QStringLiteral("Someone") : other.user, other.host,
                            since_text(other.since));
    if (other.stale)
        line += QStringLiteral(", but has not been seen for %1 minutes: the lock is stale")
                    .arg(other.idle_seconds / 60);
    return line;
}

}  // namespace

// Works out which one of three notices applies, first match wins: a choice still to be made, then
// read-only, then a plain notice about the others. With none of these the bar is hidden.
void PDFViewer::show_presence() {
    const std::vector<Presence>& others = review_->others();
    QStringList lines;
    bool stale = false;
    for (const Presence& other : others) {
        lines << presence_line(other);
        // One stale lock among several is enough to offer "Take over".
        stale = stale || other.stale;
    }
    const QString who = lines.join(QStringLiteral(". "));
    std::vector<NoticeBar::Answer> answers;
    // The commands' object named outright: the answers outlive this call.
    const auto answer = [commands = review_](void (ReviewCommands::*command)()) {
        // Each button gets its own closure holding the commands' object and the member to call,
        // run through run_guarded.
        return [commands, command] { run_guarded([commands, command] { (commands->*command)(); }); };
    };
    if (review_->choosing_presence()) {
        answers.push_back({"Open read-only", answer(&ReviewCommands::open_read_only)});
        answers.push_back({"Review anyway", answer(&ReviewCommands::review_anyway)});
        if (stale) answers.push_back({"Take over", answer(&ReviewCommands::take_over)});
        presence_bar_->show_notice(who + QLatin1Char('.'), answers, false);
        return;
    }
    // This comes before the test for an empty list, so the read-only notice stays up even when
    // nobody else has the document; who is then empty and its sentence is left out.
    if (review_->read_only()) {
        answers.push_back({"Review anyway", answer(&ReviewCommands::review_anyway)});
        presence_bar_->show_notice(
            QStringLiteral(
                "Read-only: the points are shown and can be exported, but nothing is placed or saved.") +
                (who.isEmpty() ? QString() : QStringLiteral(" ") + who + QLatin1Char('.')),
            answers, false);
        return;
    }
    if (others.empty()) {
        presence_bar_->hide();
        return;
    }
    if (stale) answers.push_back({"Take over", answer(&ReviewCommands::take_over)});
    presence_bar_->show_notice(who + QLatin1Char('.'), answers);
}

}  // namespace tallimar
