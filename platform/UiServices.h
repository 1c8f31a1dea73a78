#pragma once
// Every message box, question, file dialog, print dialog, contextual menu,
// modal dialog and beep goes through this interface, so tests can answer
// them from a script and never block.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QPrinter;
class QWidget;

class UiServices {
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    // A question with up to three buttons; the answer is the button's index,
    // or cancelIndex when the box is closed otherwise.
    struct Question {
        QString title;
        QString message;
        QString explanation;
        QStringList buttons;
        int defaultIndex = 0;
        int cancelIndex = -1;
        Icon icon = Icon::Question;
        QWidget* parent = nullptr;
    };

    struct FileRequest {
        QString title;
        QString nameFilter;    // "Kelvane game (*.kvg)"
        QString suggestedName; // save dialogs
        QString defaultSuffix; // "kvg": appended when the chosen name has none
        QWidget* parent = nullptr;
    };

    virtual ~UiServices() = default;

    // A simple modal box with one OK button and plain text.
    virtual void messageBox(const QString& text, QWidget* parent = nullptr) = 0;
    virtual int ask(const Question& question) = 0;
    // The chosen absolute path, or an empty text when cancelled.
    virtual QString openFileName(const FileRequest& request) = 0;
    virtual QString saveFileName(const FileRequest& request) = 0;
    // True when the user confirmed printing into printer.
    virtual bool printDialog(QPrinter& printer, QWidget* parent) = 0;
    // Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog& dialog) = 0;
    // Shows a contextual menu and returns the chosen action, or nullptr.
    virtual QAction* popupMenu(QMenu& menu, const QPoint& globalPos) = 0;
    virtual void beep() = 0;

    // The installed services; the real ones unless a test installed others.
    static UiServices& instance();
    // Takes no ownership; nullptr restores the default.
    static void install(UiServices* services);
    // Whether a modal question or dialog of ours is open now.
    static bool modalOpen();

    // path with "." and suffix appended unless its file name ends so already.
    static QString withSuffix(const QString& path, const QString& suffix);

protected:
    // Services count their own modal depth through this guard.
    struct ModalScope {
        ModalScope();
        ~ModalScope();
    };
};

// The real services: Qt's boxes, dialogs and menus.
class QtUiServices : public UiServices {
public:
    void messageBox(const QString& text, QWidget* parent) override;
    int ask(const Question& question) override;
    QString openFileName(const FileRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    bool printDialog(QPrinter& printer, QWidget* parent) override;
    int execDialog(QDialog& dialog) override;
    QAction* popupMenu(QMenu& menu, const QPoint& globalPos) override;
    void beep() override;
};

// Answers from a script, records what was shown. An unscripted question
// gets its cancel answer and is recorded in `unscripted`, so a test sees it.
class ScriptedUiServices : public UiServices {
public:
    ScriptedUiServices();
    ~ScriptedUiServices() override;

    QStringList messages;          // every messageBox text, in order
    QList<Question> questions;     // every question asked
    std::deque<int> answers;       // answers to ask(), in order
    std::deque<QString> openNames; // answers to openFileName()
    std::deque<QString> saveNames; // answers to saveFileName()
    QList<FileRequest> fileRequests;
    std::function<bool(QPrinter&)> printAnswer; // default: cancel
    std::function<int(QDialog&)> dialogAnswer;  // default: reject
    std::function<QAction*(QMenu&)> menuAnswer; // default: nothing chosen
    int beeps = 0;
    QStringList unscripted;

    void messageBox(const QString& text, QWidget* parent) override;
    int ask(const Question& question) override;
    QString openFileName(const FileRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    bool printDialog(QPrinter& printer, QWidget* parent) override;
    int execDialog(QDialog& dialog) override;
    QAction* popupMenu(QMenu& menu, const QPoint& globalPos) override;
    void beep() override;
};
