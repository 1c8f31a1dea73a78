#pragma once
// Our windows, front to back (index 0 the frontmost), hidden ones included.
// A window moves to the front when it is activated or raised through us.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    static WindowRegistry& instance();

    void add(QWidget* window); // at the front
    void remove(QWidget* window);
    void bringToFront(QWidget* window); // moves it first in the list only
    void raise(QWidget* window);        // shows, raises and activates it too

    int count() const { return int(m_windows.size()); }
    QWidget* at(int index) const;    // nullptr outside the list
    QList<QWidget*> windows() const; // front to back
    QWidget* frontVisible() const;   // the first visible window, or nullptr

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_windows;
};

// A window's clean title is kept apart from the shown one, which carries
// Qt's "[*]" placeholder for the changed mark.
void setCleanTitle(QWidget* window, const QString& title);
QString cleanTitle(const QWidget* window);
