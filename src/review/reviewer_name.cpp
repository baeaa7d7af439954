/*
 * Settles which name the user goes by: the one kept in the settings, else the account's full name,
 * else the account name. The setting is read at each call, so a newly set name counts from the
 * next one.
 */
#include "review/reviewer_name.h"

#include <QSettings>
#include <QtGlobal>

#include "review/presence.h"

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace tallimar {

namespace {

constexpr char reviewer_name_setting[] = "reviewer/name";

QSettings settings() { return QSettings("Tallimar", "Tallimar"); }

}  // namespace

// "Anna Berg,Room 2" gives "Anna Berg"; ",Room 2" gives an empty name, which account_full_name
// passes over.
QString name_from_gecos(const QString& gecos) { return gecos.section(u',', 0, 0).trimmed(); }

QString account_full_name() {
#ifndef Q_OS_WIN
    // Null when the user id has no passwd entry.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_gecos) {
        const QString full = name_from_gecos(QString::fromLocal8Bit(account->pw_gecos));
        if (!full.isEmpty()) return full;
    }
#endif
    return local_user_name();
}

QString own_reviewer_name() {
    // A settings file edited by hand may hold anything there: a blank name counts as none.
    const QString kept = settings().value(reviewer_name_setting).toString().trimmed();
    return kept.isEmpty() ? account_full_name() : kept;
}

bool set_own_reviewer_name(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return false;
    settings().setValue(reviewer_name_setting, trimmed);
    return true;
}

QString reviewer_status_text(const QString& name) { return QStringLiteral("Reviewer: %1").arg(name); }

}  // namespace tallimar
