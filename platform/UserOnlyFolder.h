#pragma once
// A folder that only this user can enter and write in, for what this user's
// processes on this machine share and nobody else may touch or replace (a
// socket and its lock). Every shell of the user on this host is to find the
// same one, whatever its environment: ssh, su and setpriv shells lack the
// session's XDG_RUNTIME_DIR, or carry another user's. So the runtime folder
// is the session's XDG_RUNTIME_DIR where it is usable, else the one that the
// login manager makes for every session of the user (/run/user/<uid>), else
// a folder of Kelvane's own under the home folder that the password
// database names (not $HOME, which shells set differently). That one is
// named for the host, since machines that share a home folder must never
// meet there.
//
// A folder counts only when it is a folder, not a link to one, owned by
// this user and closed to everyone else (mode 0700), and when no other user
// can swap it for a folder of their own: every folder on the way to it is
// this user's or the system's, and none is open to everyone's writing unless
// it is sticky (as /tmp is).

#include <QString>
#include <QStringList>

// The folder, made when it is missing, by its path with links resolved;
// empty when none is to be had, and then why says why. unsure says, where
// it is not empty, why a start from another shell may look elsewhere.
QString userOnlyFolder(QString* why = nullptr, QString* unsure = nullptr);

// Where a start from before the user's session began found its folder, for
// a start whose folder is the login manager's runtime folder: Kelvane's own,
// where it exists and counts; empty otherwise. Nothing is made.
QString folderBeforeSession(const QString& folder);

// The folders where starts of this user from other shells serve, for a
// start whose folder is folder: the login manager's runtime folder and
// Kelvane's own, where they exist, count and are not folder. Nothing is
// made.
QStringList foldersOfOtherShells(const QString& folder);

// Why folder is not one that only this user can use; empty when it is.
QString userOnlyFolderProblem(const QString& folder);
