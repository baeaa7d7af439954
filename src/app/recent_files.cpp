/*
 * Keeps a short list of document paths in the application's settings and builds a menu from it.
 * Remembering a path reads the stored list, moves the path to the front, trims the list and writes
 * it back, so the settings are the only state and nothing is cached between calls. The menu shows
 * the list as it was when filled; a later change appears at the next fill.
 */
#include "app/recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace tallimar {

namespace {

constexpr char recent_files_setting[] = "recent_files";

QSettings settings() { return QSettings("Tallimar", "Tallimar"); }

// The menu shows the whole path: specification documents of different projects often share a name.
QString entry_text(int number, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    // A single & in a menu text marks the shortcut letter, so "R&D.pdf" must be passed as
    // "R&&D.pdf" to show its &.
    shown.replace('&', "&&");
    // Entries 1 to 9 get their digit as the shortcut; 10 has two digits and gets none. The path is
    // filled in last, so a percent sign in it is not taken for a placeholder.
    return number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(shown)
                       : QStringLiteral("%1 %2").arg(number).arg(shown);
}

}  // namespace

QStringList with_recent_file(QStringList list, const QString& path) {
    // Removing before prepending moves a known path up instead of listing it twice, and a full
    // list then loses nothing.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > recent_files_limit) list.removeLast();
    return list;
}

QStringList recent_files() {
    QStringList list = settings().value(recent_files_setting).toStringList();
    list.removeAll(QString());
    while (list.size() > recent_files_limit) list.removeLast();
    return list;
}

void remember_recent_file(const QString& path) {
    settings().setValue(recent_files_setting, with_recent_file(recent_files(), path));
}

void clear_recent_files() { settings().remove(recent_files_setting); }

void fill_recent_files_menu(QMenu* menu, const std::function<void(const QString&)>& open) {
    menu->clear();
    const QStringList files = recent_files();
    int number = 0;
    for (const QString& path : files) {
        QAction* entry = menu->addAction(entry_text(++number, path));
        entry->setStatusTip(QDir::toNativeSeparators(path));
        entry->setEnabled(QFileInfo(path).isFile());
        // open and path are captured by copy, since the entry is chosen long after this function
        // has returned.
        QObject::connect(entry, &QAction::triggered, menu, [open, path] { open(path); });
    }
    if (files.isEmpty()) menu->addAction("No recent files")->setEnabled(false);
    menu->addSeparator();
    QAction* clear = menu->addAction("Clear list");
    clear->setEnabled(!files.isEmpty());
    QObject::connect(clear, &QAction::triggered, menu, [] { clear_recent_files(); });
}

}  // namespace tallimar
