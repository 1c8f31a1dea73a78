/*
 * Every path is stored in absolute, cleaned form, so samePath matches entries however the path was
 * first written. Indexed reads and removals check bounds first and throw OutOfBoundsError.
 * instance() returns the installed list while one is set, else a function-local spare.
 */
#include "RecentDocuments.h"

#include "Errors.h"

#include <QDir>
#include <QFileInfo>

namespace {
RecentDocuments* installed = nullptr;
}

RecentDocuments::~RecentDocuments()
{
    // A destroyed installed list unhooks itself, so instance() falls back to the spare instead of
    // a dangling pointer.
    if (installed == this)
        installed = nullptr;
}

RecentDocuments& RecentDocuments::instance()
{
    static RecentDocuments spare;
    return installed ? *installed : spare;
}

void RecentDocuments::install(RecentDocuments* list) { installed = list; }

QString RecentDocuments::at(int index) const
{
    if (index < 0 || index >= count())
        throw OutOfBoundsError();
    return m_files.at(index);
}

void RecentDocuments::insertFront(const QString& path) { m_files.prepend(normalized(path)); }

void RecentDocuments::append(const QString& path) { m_files.append(normalized(path)); }

void RecentDocuments::removeAt(int index)
{
    if (index < 0 || index >= count())
        throw OutOfBoundsError();
    m_files.removeAt(index);
}

int RecentDocuments::removeOpened(const QString& path)
{
    int removed = 0;
    // Each pass removes only the first match and then scans again, so [a, b, a, a] loses two
    // entries for a and becomes [b, a], returning 2.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count(); ++i)
            if (samePath(m_files.at(i), path)) {
                m_files.removeAt(i);
                ++removed;
                break;
            }
    }
    return removed;
}

QString RecentDocuments::normalized(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool RecentDocuments::samePath(const QString& a, const QString& b) { return normalized(a) == normalized(b); }
