#pragma once
// The application object: the last net for exceptions thrown from event
// handlers, so no error crosses Qt's event loop and the program carries on.
// Every start of the program constructs it first; from then on a write past
// a file-size limit fails as a write instead of ending the process.

#include <QApplication>

class KelvaneApplication : public QApplication {
    Q_OBJECT
public:
    KelvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Fusion style and DejaVu Sans, so text metrics are the same everywhere.
    static void useFixedLook();

    // Set while the quit sequence closes the windows: a window that only
    // hides on a close (the notes) closes for real then.
    static bool quitting();
    static void setQuitting(bool quitting);
};
