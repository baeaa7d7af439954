// Several reviewers on one document for minutes: processes of the real window (the peers) place,
// edit, drag and delete their own points and take changes back and do them again, as users do,
// while the driver kills one of them now and then and starts it again, once puts back an older copy
// of the comment file as a backup restore does, and once writes the file in two pieces with a
// pause between. Each peer journals what it did; at the end the driver holds the final comment file
// against the journals and prints its figures. Exits non-zero when a point was lost, duplicated,
// found under two ids or altered.
//
// Usage: team_soak [--seconds N, default 180] [--peers N, 3 or 4] [--ops N, operations per peer,
// default unlimited] [--keep] (keeps the run's folder and names it)
// (the program runs itself as each peer: team_soak --peer PDF NAME JOURNAL STOP_FILE OPS)
//
// A journal line is "<ms since the epoch> <state> <via> <operation> <key> <remark> <response>", the
// texts percent-encoded and "-" for none. state "try" is written (and synced) when the window made
// the change, before its automatic save runs; "saved" once the window says all its points are saved
// (that save, or a later one). via is how the change was made: click, dialog, drag, panel, undo or
// redo; the operation is placed, edited, moved or deleted. A placement's "try" line has no key
// when the dialog is still open, so placements are tried by their texts.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "app/main_window.h"
#include "files/json_text.h"
#include "modal_driver.h"
#include "pdf_fixtures.h"
#include "review/comment_store.h"
#include "review/point_key.h"
#include "view/clickable_label.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

constexpr int page_count = 3;
constexpr char comment_file_name[] = "spec_NoRef.json";
// A peer keeps at most this many points of its own: beyond it, it deletes.
constexpr int most_own_points = 24;

qint64 now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

QByteArray encoded(const QString& text) {
    return text.isEmpty() ? QByteArray("-") : QUrl::toPercentEncoding(text);
}
QString decoded(const QByteArray& field) {
    return field == "-" ? QString() : QUrl::fromPercentEncoding(field);
}

// What the store holds for one point.
struct PointState {
    int page = 0;
    QString id;
    QString internal;
    QString response;
    double x = 0, y = 0;
};
using Points = std::map<QString, PointState>;  // by key

Points points_of(const CommentStore& store) {
    Points points;
    for (const auto& [page_key, page] : store.json().items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) continue;
            points[point_key(record)] = {std::atoi(page_key.c_str()),    QString::fromStdString(id),
                                         CommentStore::internal(record), CommentStore::response(record),
                                         CommentStore::norm_x(record),   CommentStore::norm_y(record)};
        }
    }
    return points;
}

// ---------------------------------------------------------------------------------------------
// The peer: one reviewer's window.

class Journal {
public:
    explicit Journal(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {}
    ~Journal() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool is_open() const { return fd_ >= 0; }
    void line(const QByteArray& text) {
        const QByteArray whole = QByteArray::number(now_ms()) + ' ' + text + '\n';
        if (::write(fd_, whole.constData(), size_t(whole.size())) != whole.size()) std::abort();
        ::fsync(fd_);
    }

private:
    int fd_;
};

struct Change {
    QByteArray via, operation;
    QString key, internal, response;
    QByteArray fields() const {
        return via + ' ' + operation + ' ' + (key.isEmpty() ? QByteArray("-") : key.toUtf8()) + ' ' +
               encoded(internal) + ' ' + encoded(response);
    }
};

class Peer {
public:
    Peer(PDFViewer& viewer, const QString& name, Journal& journal, std::set<QString> own, int life)
        : viewer_(viewer),
          name_(name),
          journal_(journal),
          own_(std::move(own)),
          life_(life),
          random_(std::random_device()()) {
        ReviewSession& session = viewer_.review().session();
        // The change a command made, journaled before its automatic save runs: the first step of
        // the history after the command began (a merge that follows within the save is no change of
        // this reviewer's).
        QObject::connect(&session, &ReviewSession::history_changed, [this] {
            if (!watching_) return;
            watching_ = false;
            journal_changes();
        });
        QObject::connect(&session, &ReviewSession::save_state_changed, [this] {
            if (viewer_.review().session().save_state.kind != SaveState::Kind::Saved) return;
            for (const Change& change : pending_) journal_.line("saved " + change.fields());
            pending_.clear();
        });
    }

    int unexpected_dialogs = 0;

    // One random operation, as the user makes it; false when none could be made.
    bool step() {
        std::vector<QString> mine;
        for (const auto& [key, point] : points_of(viewer_.review().session().store()))
            if (own_.count(key)) mine.push_back(key);
        const int roll = std::uniform_int_distribution<int>(0, 99)(random_);
        if (mine.empty() || (roll < 35 && int(mine.size()) < most_own_points)) return place();
        const QString key = mine[std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(random_)];
        if (int(mine.size()) >= most_own_points || roll < 45)
            return roll % 2 ? delete_in_dialog(key) : delete_in_panel(key);
        if (roll < 65) return edit(key);
        if (roll < 80) return drag(key);
        if (roll < 90) return begin_and(&PDFViewer::undo_change, "undo");
        return begin_and(&PDFViewer::redo_change, "redo");
    }

    // The changes not yet saved: a last save for them, as the window's own save would make.
    void save_pending() {
        if (!pending_.empty()) viewer_.review().auto_save_comments();
    }
    bool all_saved() const { return pending_.empty(); }

    // A dialog that no operation waits for (a question of a merge, a box about the file) is
    // answered as a user who wants to go on would: its default button, or it is closed.
    void answer_stray_dialog() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            stray_since_ = 0;
            return;
        }
        if (stray_since_ == 0) stray_since_ = now_ms();
        if (now_ms() - stray_since_ < 3000) return;
        stray_since_ = 0;
        ++unexpected_dialogs;
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
        journal_.line("dialog " + encoded(modal->windowTitle()) + ' ' + encoded(text));
        std::fprintf(stderr, "%s: unexpected dialog \"%s\": %s\n", qPrintable(name_),
                     qPrintable(modal->windowTitle()), qPrintable(text));
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->defaultButton())
            box->defaultButton()->click();
        else
            modal->close();
    }

private:
    QString next_text() { return QStringLiteral("%1-%2-%3").arg(name_).arg(life_).arg(++count_); }

    // Starts watching for the change the next command makes.
    void begin() {
        before_ = points_of(viewer_.review().session().store());
        watching_ = true;
    }
    void end() { watching_ = false; }

    void journal_changes() {
        const Points after = points_of(viewer_.review().session().store());
        std::vector<Change> changes;
        for (const auto& [key, point] : after) {
            const auto was = before_.find(key);
            if (was == before_.end())
                changes.push_back({via_, "placed", key, point.internal, point.response});
            else if (was->second.internal != point.internal || was->second.response != point.response)
                changes.push_back({via_, "edited", key, point.internal, point.response});
            else if (was->second.x != point.x || was->second.y != point.y)
                changes.push_back({via_, "moved", key, point.internal, point.response});
        }
        for (const auto& [key, point] : before_)
            if (!after.count(key)) changes.push_back({via_, "deleted", key, {}, {}});
        for (const Change& change : changes) {
            if (change.operation == "placed") own_.insert(change.key);
            journal_.line("try " + change.fields());
            pending_.push_back(change);
        }
        before_ = after;
    }

    ClickableLabel* canvas(int page) { return viewer_.page_column().canvas_at(page); }

    // A spot of the canvas clear of every dot, so that a press there places a point.
    std::optional<QPoint> free_spot(ClickableLabel* on) {
        const QSize size = on->size();
        if (size.width() < 80 || size.height() < 80) return std::nullopt;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const QPoint at(std::uniform_int_distribution<int>(30, size.width() - 30)(random_),
                            std::uniform_int_distribution<int>(30, size.height() - 30)(random_));
            bool clear = true;
            for (const Dot& dot : on->comments_on_page)
                if ((dot.pos - at).manhattanLength() < 60) clear = false;
            if (clear) return at;
        }
        return std::nullopt;
    }

    // The page and the dot of the point key, as the window shows it now.
    std::optional<std::pair<int, QPoint>> dot_of(const QString& key) {
        const Points points = points_of(viewer_.review().session().store());
        const auto point = points.find(key);
        if (point == points.end()) return std::nullopt;
        ClickableLabel* on = canvas(point->second.page);
        if (!on) return std::nullopt;
        for (const Dot& dot : on->comments_on_page)
            if (dot.id == point->second.id) return std::pair{point->second.page, dot.pos};
        return std::nullopt;
    }

    // Answers the comment dialog that opens next with the texts, when its title begins with title;
    // another dialog (a colleague's point under the press) is cancelled.
    void answer_dialog(ModalDriver& driver, bool& answered, const QString& title, const QString& internal,
                       const QString& response) {
        driver.when_modal([&answered, title, internal, response](QWidget* modal) {
            const auto fields = modal->findChildren<QTextEdit*>();
            if (!modal->windowTitle().startsWith(title) || fields.size() != 2) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            answered = true;
            fields[0]->setPlainText(internal);
            fields[1]->setPlainText(response);
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == "Save") button->click();
        });
    }

    bool press_with_dialog(int page, QPoint at, const QString& title, const QString& internal,
                           const QString& response, const QByteArray& via) {
        ModalDriver driver;
        bool answered = false;
        answer_dialog(driver, answered, title, internal, response);
        via_ = via;
        begin();
        QTest::mousePress(canvas(page), Qt::LeftButton, {}, at);
        QTest::mouseRelease(canvas(page), Qt::LeftButton, {}, at);
        end();
        return answered;
    }

    bool place() {
        const int page = std::uniform_int_distribution<int>(0, page_count - 1)(random_);
        ClickableLabel* on = canvas(page);
        if (!on) return false;
        const std::optional<QPoint> at = free_spot(on);
        if (!at) return false;
        const QString text = next_text();
        // Placements are known by their texts until the dialog is saved.
        journal_.line("try click placing - " + encoded(text) + ' ' + encoded("reply " + text));
        return press_with_dialog(page, *at, "New point: ", text, "reply " + text, "click");
    }

    bool edit(const QString& key) {
        const auto dot = dot_of(key);
        if (!dot) return false;
        const QString text = next_text();
        return press_with_dialog(dot->first, dot->second, "Bewerken: ", text, "reply " + text, "dialog");
    }

    bool delete_in_dialog(const QString& key) {
        const auto dot = dot_of(key);
        if (!dot) return false;
        return press_with_dialog(dot->first, dot->second, "Bewerken: ", "", "", "dialog");
    }

    bool delete_in_panel(const QString& key) {
        const Points points = points_of(viewer_.review().session().store());
        const auto point = points.find(key);
        if (point == points.end()) return false;
        ModalDriver driver;
        driver.press(QMessageBox::Yes);
        via_ = "panel";
        begin();
        viewer_.review().delete_point(point->second.page, point->second.id);
        end();
        return driver.answered();
    }

    bool drag(const QString& key) {
        const auto dot = dot_of(key);
        if (!dot) return false;
        ClickableLabel* on = canvas(dot->first);
        const std::optional<QPoint> to = free_spot(on);
        if (!to) return false;
        via_ = "drag";
        begin();
        const QPoint from = dot->second;
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step) QTest::mouseMove(on, from + (*to - from) * step / 8);
        QTest::mouseRelease(on, Qt::LeftButton, {}, *to);
        end();
        return true;
    }

    bool begin_and(void (PDFViewer::*command)(), const QByteArray& via) {
        via_ = via;
        begin();
        (viewer_.*command)();
        end();
        return true;
    }

    PDFViewer& viewer_;
    const QString name_;
    Journal& journal_;
    std::set<QString> own_;
    const int life_;
    std::mt19937 random_;
    int count_ = 0;
    Points before_;
    bool watching_ = false;
    QByteArray via_;
    std::vector<Change> pending_;
    qint64 stray_since_ = 0;
};

int run_peer(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    const QString journal_path = QString::fromLocal8Bit(argv[4]);
    const QString stop_file = QString::fromLocal8Bit(argv[5]);
    const int most_ops = QString::fromLocal8Bit(argv[6]).toInt();

    // What earlier runs of this reviewer journaled: its points, its lives, its operations.
    std::set<QString> own;
    int life = 1, ops = 0;
    {
        QFile earlier(journal_path);
        if (earlier.open(QIODevice::ReadOnly))
            for (const QByteArray& line : earlier.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() >= 2 && fields[1] == "start") ++life;
                if (fields.size() >= 3 && fields[1] == "op") ++ops;
                if (fields.size() >= 5 && fields[3] == "placed") own.insert(QString::fromUtf8(fields[4]));
            }
    }
    Journal journal(journal_path);
    if (!journal.is_open()) return 2;
    journal.line("start " + QByteArray::number(life));

    PDFViewer viewer;
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer) || !viewer.load_pdf(pdf)) return 3;
    QTest::qWait(50);
    if (viewer.review().choosing_presence()) viewer.review().review_anyway();

    Peer peer(viewer, name, journal, std::move(own), life);
    QTimer strays;
    QObject::connect(&strays, &QTimer::timeout, [&] { peer.answer_stray_dialog(); });
    strays.start(500);
    std::mt19937 random(std::random_device{}());
    while (!QFile::exists(stop_file)) {
        if (most_ops > 0 && ops >= most_ops) {
            QTest::qWait(200);
            continue;
        }
        if (viewer.review().read_only()) {
            journal.line("read-only");
            return 4;
        }
        if (peer.step()) {
            journal.line("op");
            ++ops;
        }
        QTest::qWait(std::uniform_int_distribution<int>(80, 700)(random));
    }
    // The end of the day: whatever is not saved yet is saved, then the window closes.
    for (int attempt = 0; attempt < 20 && !peer.all_saved(); ++attempt) {
        peer.save_pending();
        QTest::qWait(250);
    }
    QTest::qWait(1000);
    viewer.review().auto_save_comments();
    journal.line(peer.all_saved() ? "stop" : "stop-unsaved");
    viewer.close();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The driver.

struct PeerProcess {
    QString name;
    QString host;
    QString journal;
    QString log;
    pid_t pid = -1;
    qint64 restart_at = 0;  // when killed: the moment it is started again
};

pid_t start_peer(const char* self, const QString& folder, const QString& pdf, const PeerProcess& peer,
                 const QString& stop_file, int ops) {
    const QByteArray home = QFile::encodeName(QDir(folder).filePath("home-" + peer.name));
    QDir().mkpath(QString::fromLocal8Bit(home));
    const QList<QByteArray> args = {QByteArray(self),
                                    "--peer",
                                    QFile::encodeName(pdf),
                                    peer.name.toUtf8(),
                                    QFile::encodeName(peer.journal),
                                    QFile::encodeName(stop_file),
                                    QByteArray::number(ops)};
    const QByteArray log = QFile::encodeName(peer.log);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", home.constData(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::unsetenv(variable);
    ::setenv("USER", peer.name.toUtf8().constData(), 1);
    // Each peer stands for a computer of its own.
    ::setenv("TALLIMAR_HOST_NAME", peer.host.toUtf8().constData(), 1);
    ::setenv("TALLIMAR_MACHINE_ID", QByteArray(32, peer.name.at(0).toLatin1()).constData(), 1);
    std::vector<char*> argv;
    for (const QByteArray& arg : args) argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    _exit(127);
}

QByteArray read_whole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(256 << 20) : QByteArray();
}

void write_whole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

struct JournalLine {
    qint64 at = 0;
    QString peer;
    bool saved = false;
    QByteArray operation;
    QString key, internal, response;
};

struct Figures {
    long operations = 0;
    int kills = 0;
    int restarts = 0;
    int points = 0;
    int lost = 0, duplicated = 0, clashing = 0, altered = 0;
    int unknown = 0;  // points in the file that no journal tried
    // Of lost and altered, the points last saved between the copy of the file and its restore: what
    // putting the older copy back took away.
    int taken_by_restore = 0;
    qint64 copied_at = 0, restored_at = 0;
    int dialogs = 0;  // dialogs the peers did not expect
    int unsaved_at_stop = 0;
    bool file_unreadable = false;
};

void check(const QString& comment_file, const std::vector<PeerProcess>& peers, Figures& figures,
           bool verbose) {
    std::vector<JournalLine> lines;
    std::set<QString> placement_texts;  // tried placements, by their remark
    for (const PeerProcess& peer : peers) {
        for (const QByteArray& raw : read_whole(peer.journal).split('\n')) {
            const QList<QByteArray> fields = raw.split(' ');
            if (fields.size() >= 2 && fields[1] == "op") ++figures.operations;
            if (fields.size() >= 2 && fields[1] == "dialog") ++figures.dialogs;
            if (fields.size() >= 2 && fields[1] == "stop-unsaved") ++figures.unsaved_at_stop;
            if (fields.size() != 7 || (fields[1] != "try" && fields[1] != "saved")) continue;
            JournalLine line{fields[0].toLongLong(),
                             peer.name,
                             fields[1] == "saved",
                             fields[3],
                             fields[4] == "-" ? QString() : QString::fromUtf8(fields[4]),
                             decoded(fields[5]),
                             decoded(fields[6])};
            if (line.operation == "placing") placement_texts.insert(line.internal);
            if (!line.key.isEmpty()) lines.push_back(line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const JournalLine& a, const JournalLine& b) { return a.at < b.at; });
    // Per key: the last saved state, and the states tried since (any of them may be on disk).
    struct KeyState {
        std::optional<JournalLine> saved;
        std::vector<JournalLine> tried_since;
    };
    std::map<QString, KeyState> keys;
    for (const JournalLine& line : lines) {
        KeyState& state = keys[line.key];
        if (line.saved) {
            state.saved = line;
            // Tries up to this one are saved now; later ones stay open.
            std::erase_if(state.tried_since, [&](const JournalLine& tried) {
                return tried.peer == line.peer && tried.at <= line.at && tried.operation == line.operation &&
                       tried.internal == line.internal && tried.response == line.response;
            });
        } else {
            state.tried_since.push_back(line);
        }
    }

    Json file;
    try {
        file = read_json_text(read_whole(comment_file).toStdString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the final comment file cannot be read: %s\n", error.what());
        figures.file_unreadable = true;
        return;
    }
    std::map<QString, std::vector<PointState>> in_file;  // by key
    std::map<QString, std::set<QString>> keys_of_text;   // remark -> keys
    for (const auto& [page_key, page] : file.items()) {
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) continue;
            ++figures.points;
            const QString key = point_key(record);
            const PointState point{std::atoi(page_key.c_str()), QString::fromStdString(id),
                                   CommentStore::internal(record), CommentStore::response(record)};
            in_file[key].push_back(point);
            keys_of_text[point.internal].insert(key);
        }
    }

    const auto say = [&](const char* what, const QString& key, const QString& detail) {
        if (verbose) std::fprintf(stderr, "%s: %s %s\n", what, qPrintable(key), qPrintable(detail));
    };
    const auto by_restore = [&](const JournalLine& line) {
        return figures.restored_at > 0 && line.at >= figures.copied_at && line.at < figures.restored_at;
    };
    for (const auto& [key, state] : keys) {
        const auto found = in_file.find(key);
        const bool may_be_gone =
            std::any_of(state.tried_since.begin(), state.tried_since.end(),
                        [](const JournalLine& line) { return line.operation == "deleted"; });
        const bool saved_there = state.saved && state.saved->operation != "deleted";
        if (found == in_file.end()) {
            if (saved_there && !may_be_gone) {
                ++figures.lost;
                if (by_restore(*state.saved)) ++figures.taken_by_restore;
                say("lost", key, state.saved->peer + " " + state.saved->internal);
            }
            continue;
        }
        const PointState& point = found->second.front();
        const auto matches = [&](const JournalLine& line) {
            return line.operation != "deleted" && line.internal == point.internal &&
                   line.response == point.response;
        };
        const bool as_journaled = (state.saved && matches(*state.saved)) ||
                                  std::any_of(state.tried_since.begin(), state.tried_since.end(), matches) ||
                                  (!state.saved && placement_texts.count(point.internal));
        if (!as_journaled) {
            ++figures.altered;
            if (state.saved && by_restore(*state.saved)) ++figures.taken_by_restore;
            say("altered", key,
                point.internal + " / journaled " +
                    (state.saved ? state.saved->internal : QString("nothing")));
        }
    }
    for (const auto& [key, points] : in_file) {
        if (points.size() > 1) {
            ++figures.duplicated;
            say("duplicated", key, QString::number(points.size()) + " times");
        }
        std::set<QString> ids;
        for (const PointState& point : points) ids.insert(QString::number(point.page) + "/" + point.id);
        if (ids.size() > 1) {
            ++figures.clashing;
            say("under two ids", key, QString::number(ids.size()) + " ids");
        }
        if (!keys.count(key) && !placement_texts.count(points.front().internal)) ++figures.unknown;
    }
    for (const auto& [text, text_keys] : keys_of_text)
        if (!text.isEmpty() && text_keys.size() > 1) {
            ++figures.duplicated;
            say("duplicated", text, QString::number(text_keys.size()) + " keys");
        }
}

bool exited(pid_t pid, int* status) { return ::waitpid(pid, status, WNOHANG) == pid; }

int run_driver(int argc, char** argv) {
    int seconds = 180, peer_count = 4, ops = 0;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--peers" && i + 1 < argc)
            peer_count = std::clamp(std::atoi(argv[++i]), 3, 4);
        else if (arg == "--ops" && i + 1 < argc)
            ops = std::atoi(argv[++i]);
        else if (arg == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--peers 3|4] [--ops N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    const QString folder = dir.path();
    const QString pdf = write_pdf(folder, "spec.pdf", page_count);
    const QString comment_file = QDir(folder).filePath(QString("Review and Response/") + comment_file_name);
    const QString stop_file = QDir(folder).filePath("stop");
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);

    std::vector<PeerProcess> peers;
    for (int i = 0; i < peer_count; ++i) {
        const QString name = QString(QChar('a' + i));
        peers.push_back({name, "host-" + name, QDir(folder).filePath("journal-" + name),
                         QDir(folder).filePath("peer-" + name + ".log")});
    }
    Figures figures;
    for (PeerProcess& peer : peers) {
        peer.pid = start_peer(argv[0], folder, pdf, peer, stop_file, ops);
        // One after the other, as colleagues come in.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }

    const qint64 start = now_ms();
    const qint64 end = start + qint64(seconds) * 1000;
    const auto at_share = [&](double share) { return start + qint64(share * seconds * 1000); };
    qint64 next_kill = start + std::uniform_int_distribution<int>(10000, 30000)(random);
    const qint64 backup_at = at_share(0.25), restore_at = backup_at + 15000, torn_at = at_share(0.6);
    std::optional<QByteArray> backup;
    bool restored = false, torn = false;
    int peer_failures = 0;
    qint64 next_count = 0;
    std::printf("seed %u, %d peers, %d s, folder %s\n", seed, peer_count, seconds,
                keep ? qPrintable(folder) : "(removed at the end)");
    std::fflush(stdout);

    while (now_ms() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const qint64 now = now_ms();
        for (PeerProcess& peer : peers) {
            int status = 0;
            if (peer.pid > 0 && exited(peer.pid, &status)) {
                std::fprintf(stderr, "peer %s ended by itself (status %d), see %s\n", qPrintable(peer.name),
                             status, qPrintable(peer.log));
                ++peer_failures;
                peer.pid = -1;
                peer.restart_at = now + 1000;
            }
            if (peer.pid < 0 && now >= peer.restart_at) {
                peer.pid = start_peer(argv[0], folder, pdf, peer, stop_file, ops);
                ++figures.restarts;
            }
        }
        if (now >= next_kill) {
            PeerProcess& victim =
                peers[std::uniform_int_distribution<std::size_t>(0, peers.size() - 1)(random)];
            if (victim.pid > 0) {
                ::kill(victim.pid, SIGKILL);
                ::waitpid(victim.pid, nullptr, 0);
                victim.pid = -1;
                victim.restart_at = now + std::uniform_int_distribution<int>(500, 3000)(random);
                ++figures.kills;
                std::printf("%5.1f s: killed peer %s\n", (now - start) / 1000.0, qPrintable(victim.name));
            }
            next_kill = now + std::uniform_int_distribution<int>(10000, 30000)(random);
        }
        if (!backup && now >= backup_at && QFile::exists(comment_file)) {
            backup = read_whole(comment_file);
            figures.copied_at = now_ms();
        }
        if (backup && !restored && now >= restore_at) {
            // A backup put back: a copy beside the file, renamed over it.
            const QString copy = comment_file + ".restoring";
            write_whole(copy, *backup);
            ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(comment_file).constData());
            restored = true;
            figures.restored_at = now_ms();
            std::printf("%5.1f s: put back the copy of the comment file taken 15 s before\n",
                        (now - start) / 1000.0);
        }
        if (!torn && now >= torn_at && QFile::exists(comment_file)) {
            // A program that writes in place: the file cut to nothing, then written in two pieces.
            const QByteArray bytes = read_whole(comment_file);
            const int fd = ::open(QFile::encodeName(comment_file).constData(), O_WRONLY | O_TRUNC);
            if (fd >= 0) {
                const qsizetype half = bytes.size() / 2;
                bool whole = ::write(fd, bytes.constData(), size_t(half)) == half;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                whole = whole && ::write(fd, bytes.constData() + half, size_t(bytes.size() - half)) ==
                                     bytes.size() - half;
                ::close(fd);
                std::printf("%5.1f s: wrote the comment file in place in two pieces%s\n",
                            (now - start) / 1000.0, whole ? "" : " (failed)");
            }
            torn = true;
        }
        // With an operation count, the run ends once every peer has made its operations.
        if (ops > 0 && now >= next_count) {
            next_count = now + 2000;
            bool all_done = true;
            for (const PeerProcess& peer : peers)
                if (read_whole(peer.journal).count(" op\n") < ops) all_done = false;
            if (all_done) break;
        }
        std::fflush(stdout);
    }

    // The end of the run: every peer saves what it has and closes; then a last look settles.
    write_whole(stop_file, "stop\n");
    for (PeerProcess& peer : peers) {
        if (peer.pid < 0) continue;
        bool gone = false;
        for (int wait = 0; wait < 600 && !gone; ++wait) {
            int status = 0;
            if (exited(peer.pid, &status)) {
                gone = true;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++peer_failures;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!gone) {
            std::fprintf(stderr, "peer %s did not stop; killed\n", qPrintable(peer.name));
            ::kill(peer.pid, SIGKILL);
            ::waitpid(peer.pid, nullptr, 0);
            ++peer_failures;
        }
    }

    check(comment_file, peers, figures, true);
    std::printf("\n%-34s %8s\n", "", "count");
    const auto row = [](const char* what, long value) { std::printf("%-34s %8ld\n", what, value); };
    row("operations", figures.operations);
    row("kills", figures.kills);
    row("restarts", figures.restarts);
    row("points in the file", figures.points);
    row("lost", figures.lost);
    row("duplicated", figures.duplicated);
    row("clashing (one key under two ids)", figures.clashing);
    row("altered", figures.altered);
    std::printf("\n");
    row("  of lost and altered: last saved", figures.taken_by_restore);
    std::printf("  between the copy and its restore\n");
    row("points no journal knows", figures.unknown);
    row("dialogs the peers did not expect", figures.dialogs);
    row("peers stopped with unsaved points", figures.unsaved_at_stop);
    row("peers that failed", peer_failures);
    if (figures.file_unreadable) std::printf("the final comment file could not be read\n");
    const bool clean = !figures.file_unreadable && figures.lost == 0 && figures.duplicated == 0 &&
                       figures.clashing == 0 && figures.altered == 0;
    return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--peer") == 0) return run_peer(argc, argv);
    return run_driver(argc, argv);
}
