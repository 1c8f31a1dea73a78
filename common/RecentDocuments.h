#pragma once
// The recently used game documents, newest first. The application owns the
// list; a game window puts its document in front when it closes, Save As
// adds the previous file at the end. The list is never trimmed here: only
// the first few entries are shown and stored.

#include <QString>
#include <QStringList>

class RecentDocuments {
public:
    RecentDocuments() = default;
    ~RecentDocuments();
    RecentDocuments(const RecentDocuments&) = delete;
    RecentDocuments& operator=(const RecentDocuments&) = delete;

    // The list that the application installed, or a spare one before that.
    static RecentDocuments& instance();
    // Takes no ownership; nullptr restores the spare list.
    static void install(RecentDocuments* list);

    int count() const { return int(m_files.size()); }
    bool isEmpty() const { return m_files.isEmpty(); }
    int lastIndex() const { return count() - 1; }
    QString at(int index) const; // throws OutOfBoundsError
    const QStringList& files() const { return m_files; }

    void insertFront(const QString& path);
    void append(const QString& path);
    void removeAt(int index); // throws OutOfBoundsError
    void clear() { m_files.clear(); }
    // Removes the first two entries naming path; a third stays.
    int removeOpened(const QString& path);

    // A document path as stored: absolute and cleaned.
    static QString normalized(const QString& path);
    // Paths are compared exactly: Linux file systems tell case apart.
    static bool samePath(const QString& a, const QString& b);

private:
    QStringList m_files;
};
