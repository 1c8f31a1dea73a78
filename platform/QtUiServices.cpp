/*
 * Implements the user-interface services with Qt message boxes, file and print dialogs and menus.
 * Every call that waits for the user runs inside a ModalScope held for the whole call, and each
 * message box shows its text as plain text, so a name containing markup appears as typed.
 */
#include "UiServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

void QtUiServices::messageBox(const QString& text, QWidget* parent)
{
    ModalScope scope;
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int QtUiServices::ask(const Question& question)
{
    ModalScope scope;
    QMessageBox box(question.parent);
    // Indexed by the icon's underlying value, so its order must follow the order of the icon
    // kinds.
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                              QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Question};
    box.setIcon(icons[int(question.icon)]);
    box.setWindowTitle(question.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(question.message);
    box.setInformativeText(question.explanation);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < question.buttons.size(); ++i) {
        // The cancel role wins when the cancel index equals the default index; every other button
        // takes the destructive role.
        const auto role = i == question.cancelIndex ? QMessageBox::RejectRole
            : i == question.defaultIndex            ? QMessageBox::AcceptRole
                                                    : QMessageBox::DestructiveRole;
        QAbstractButton* b = box.addButton(question.buttons.at(i), role);
        buttons.append(b);
        if (i == question.defaultIndex)
            box.setDefaultButton(qobject_cast<QPushButton*>(b));
        if (i == question.cancelIndex)
            box.setEscapeButton(b);
    }
    box.exec();
    // The result is a position in question.buttons; with no button clicked, indexOf gives -1 and
    // the cancel index is returned.
    const int index = int(buttons.indexOf(box.clickedButton()));
    return index >= 0 ? index : question.cancelIndex;
}

QString QtUiServices::openFileName(const FileRequest& request)
{
    ModalScope scope;
    // Qt returns an empty name when the user cancels.
    return QFileDialog::getOpenFileName(request.parent, request.title, QString(), request.nameFilter);
}

QString QtUiServices::saveFileName(const FileRequest& request)
{
    ModalScope scope;
    QFileDialog dialog(request.parent, request.title, QString(), request.nameFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.suggestedName);
    // Loops until a name is settled or the dialog is cancelled; an empty result means cancelled.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString path = withSuffix(chosen, request.defaultSuffix);
        // The dialog asked about the name as typed; a name that gained the
        // extension afterwards must not replace a file unasked.
        if (path == chosen || !QFileInfo::exists(path))
            return path;
        // Built by hand: the static helper would read a name like "<b>x" as markup.
        QMessageBox box(QMessageBox::Question, request.title,
                        QStringLiteral("\u201c%1\u201d already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(path).fileName()),
                        QMessageBox::Yes | QMessageBox::No, request.parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            return path;
        // After a No, the dialog opens again with the suffixed name filled in, so accepting it
        // unchanged leaves the asking to the dialog itself.
        dialog.selectFile(QFileInfo(path).fileName());
    }
    return QString();
}

bool QtUiServices::printDialog(QPrinter& printer, QWidget* parent)
{
    ModalScope scope;
    QPrintDialog dialog(&printer, parent);
    // True only when the user accepts; the printer then carries the chosen settings.
    return dialog.exec() == QDialog::Accepted;
}

int QtUiServices::execDialog(QDialog& dialog)
{
    ModalScope scope;
    return dialog.exec();
}

QAction* QtUiServices::popupMenu(QMenu& menu, const QPoint& globalPos)
{
    ModalScope scope;
    // The chosen action, or null when the menu closes without a choice.
    return menu.exec(globalPos);
}

void QtUiServices::beep() { QApplication::beep(); }
