#pragma once
// A folder that only this user can enter and write in, for what this user's
// processes on this machine share and nobody else may touch or replace (a
// socket and its lock): the login session's runtime folder, else a folder of
// Kelvane's own in the user's cache folder. That one is named for the host,
// since machines that share a home folder must never meet there.
//
// A folder counts only when it is a folder, not a link to one, owned by
// this user and closed to everyone else (mode 0700), and when no other user
// can swap it for a folder of their own: every folder on the way to it is
// this user's or the system's, and none is open to everyone's writing unless
// it is sticky (as /tmp is). Any local user can make a folder under a name
// in /tmp first, so Qt's fallback for a missing runtime folder there is not
// used.

#include <QString>

// The folder, made when it is missing, by its path with links resolved;
// empty when none is to be had, and then why says why.
QString userOnlyFolder(QString* why = nullptr);

// Why folder is not one that only this user can use; empty when it is.
QString userOnlyFolderProblem(const QString& folder);
