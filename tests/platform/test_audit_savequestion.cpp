// The real save dialog's own question: a file that would be replaced once the
// extension is added is named in plain text, never read as markup.

#include "TestMain.h"
#include "UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestAuditSaveQuestion : public QObject {
    Q_OBJECT
private slots:
    void replaceQuestionIsPlainText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // "x.txt" keeps its suffix in the dialog; the file that gains ".kvg" exists.
        // The dialog opens in the working folder: no folder change to wait for.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString typed = QStringLiteral("<b>x.txt");
        QFile existing(dir.filePath(typed + QStringLiteral(".kvg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        int boxes = 0;
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxes;
                format = box->textFormat();
                text = box->text();
                box->done(QMessageBox::No);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // The dialog may still be reading the folder: retry until the
                // question came.
                if (boxes == 0) {
                    // Typed, as a user would: selectFile leaves a focused name field alone.
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(typed);
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
            }
        });
        driver.start();

        QtUiServices services;
        UiServices::FileRequest request;
        request.title = QStringLiteral("Save As");
        request.nameFilter = QStringLiteral("Kelvane game (*.kvg)");
        request.defaultSuffix = QStringLiteral("kvg");
        // Declined, then cancelled: nothing chosen.
        QCOMPARE(services.saveFileName(request), QString());
        driver.stop();
        QDir::setCurrent(previous);
        QCOMPARE(boxes, 1);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY2(text.contains(QStringLiteral("<b>x.txt.kvg")), qPrintable(text));
    }
};

KELVANE_TEST_MAIN(TestAuditSaveQuestion)
#include "test_audit_savequestion.moc"
