#include "Application.h"
#include "UiServices.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    KelvaneApplication app(argc, argv);
    QtUiServices ui;
    UiServices::install(&ui);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kelvane"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
