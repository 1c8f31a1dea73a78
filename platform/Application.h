#pragma once
// The application object: the last net for exceptions thrown from event
// handlers, so no error crosses Qt's event loop and the program carries on.
// From its construction on, a write past a file-size limit fails as a write
// instead of ending the process. Where no window can be shown (no display,
// or one that cannot be reached), its construction ends the process with
// status 1 and one message that names the cause, in place of Qt's abort.

#include <QApplication>
#include <functional>

class KelvaneApplication : public QApplication {
    Q_OBJECT
public:
    KelvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Says on stderr that no window can be shown, and why (cause), in place
    // of the plain message; the process then ends.
    static void whenNoDisplay(std::function<void(const QString& cause)> say);

    // Fusion style and DejaVu Sans, so text metrics are the same everywhere.
    static void useFixedLook();

    // Set while the quit sequence closes the windows: a window that only
    // hides on a close (the notes) closes for real then.
    static bool quitting();
    static void setQuitting(bool quitting);
};
