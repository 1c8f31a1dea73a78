#include "Application.h"

#include "Errors.h"
#include "FileWriting.h"

#include <QFont>
#include <QStyleFactory>

namespace {
// Before Qt starts, as Qt's start may already write files (font caches).
int& ignoringFileSizeSignal(int& argc)
{
    ignoreFileSizeSignal();
    return argc;
}
} // namespace

KelvaneApplication::KelvaneApplication(int& argc, char** argv)
    : QApplication(ignoringFileSizeSignal(argc), argv)
{}

bool KelvaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportInternalError(QString::fromLatin1(kUnhandledLabel), std::current_exception());
        return false;
    }
}

void KelvaneApplication::useFixedLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

namespace {
bool quitInProgress = false;
}

bool KelvaneApplication::quitting() { return quitInProgress; }
void KelvaneApplication::setQuitting(bool quitting) { quitInProgress = quitting; }
