#pragma once
// The About window: the About picture above the version and where to send
// reports. At most one exists; it is an ordinary modeless window, listed in
// the Windows menu, with Close Window as its only command of its own.

#include "Commands.h"

#include <QPixmap>
#include <QWidget>

class QLabel;

class WindowAbout : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    // The open About window, or a new one, shown at once.
    static WindowAbout* instance();
    // The open one, or nullptr.
    static WindowAbout* existing();

    QWidget* Canvas1 = nullptr;
    QLabel* StaticText1 = nullptr;

    void EnableMenuItems() override;
    bool FileClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowAbout();
    void Layout();
    void CreateControls();
    void AddMenuHandlers();

    bool IsClosing = false;
};

// Loaded once from the program's resources; a null pixmap when it cannot be
// read, and then tried again at the next call.
QPixmap AboutPicture();
