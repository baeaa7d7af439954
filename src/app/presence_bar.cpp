// The bar that says who else has the open document, and the window's answers to it.
#include <algorithm>

#include "app/main_window.h"
#include "review/notice_bar.h"
#include "review/review_commands.h"

namespace tallimar {

// Picks one of four states in a fixed order: a pending choice, read-only, nobody else present,
// others present. The pending choice is tested first and returns, so its bar offers both ways to
// open even if the read-only test would hold as well.
void PDFViewer::show_presence() {
    const std::vector<Presence>& others = review_->others();
    const int not_read = review_->others_not_read();
    const bool stale =
        std::any_of(others.begin(), others.end(), [](const Presence& other) { return other.stale; });
    const QString who = presence_summary(others, not_read);
    std::vector<NoticeBar::Answer> answers;
    // The commands' object named outright: the answers outlive this call.
    const auto answer = [commands = review_](void (ReviewCommands::*command)()) {
        // Pointer and command are copied into both closures, so nothing refers to this call's
        // locals when a button is pressed later; run_guarded wraps the command at that moment.
        return [commands, command] { run_guarded([commands, command] { (commands->*command)(); }); };
    };
    if (review_->choosing_presence()) {
        answers.push_back({"Open read-only", answer(&ReviewCommands::open_read_only)});
        answers.push_back({"Review anyway", answer(&ReviewCommands::review_anyway)});
        // One stale entry among several is enough for this answer.
        if (stale) answers.push_back({"Take over", answer(&ReviewCommands::take_over)});
        presence_bar_->show_notice(who + QLatin1Char('.'), answers, false);
        return;
    }
    if (review_->read_only()) {
        answers.push_back({"Review anyway", answer(&ReviewCommands::review_anyway)});
        presence_bar_->show_notice(
            QStringLiteral(
                "Read-only: the points are shown and can be exported, but nothing is placed or saved.") +
                (who.isEmpty() ? QString() : QStringLiteral(" ") + who + QLatin1Char('.')),
            answers, false);
        return;
    }
    // With no readable entry but one that could not be read, the bar still appears.
    if (others.empty() && not_read == 0) {
        presence_bar_->hide();
        return;
    }
    if (stale) answers.push_back({"Take over", answer(&ReviewCommands::take_over)});
    presence_bar_->show_notice(who + QLatin1Char('.'), answers);
}

}  // namespace tallimar
