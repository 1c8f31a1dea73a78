#include "Application.h"

#include "Errors.h"
#include "FileWriting.h"

#include <QDir>
#include <QFont>
#include <QLibrary>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace {
std::function<void(const QString&)> sayNoDisplay;

// Qt's messages while its window system starts, passed on once it has.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> held;
QtMessageHandler passOn = nullptr;

// The first of Qt's platform plugins by that name that Qt would find; empty
// where there is none.
QString platformPlugin(const QString& name)
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : std::as_const(folders)) {
        const QDir platforms(folder + QLatin1String("/platforms"));
        if (const QStringList found = platforms.entryList({name}, QDir::Files); !found.isEmpty())
            return platforms.filePath(found.constFirst());
    }
    return {};
}

// Loads library, its failure worded by the C library in English, as the
// program's own words around it are, whatever the user's language.
bool loadsInEnglish(QLibrary& library)
{
    const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t was = english ? uselocale(english) : locale_t(nullptr);
    const bool loaded = library.load();
    if (english) {
        uselocale(was);
        freelocale(english);
    }
    return loaded;
}

QString xDisplayCause()
{
    // Qt loads its X plugin before it tries the display: where a library
    // that the plugin needs is missing or broken, the display is not to blame.
    const QString plugin = platformPlugin(QStringLiteral("libqxcb.so"));
    if (QLibrary library(plugin); !plugin.isEmpty() && !loadsInEnglish(library))
        return QStringLiteral("Qt's X11 plugin cannot be loaded: ") + library.errorString();
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                             : QStringLiteral("the X display %1 (DISPLAY) cannot be reached").arg(display);
}

QString waylandDisplayCause()
{
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (platformPlugin(QStringLiteral("libqwayland*")).isEmpty())
        return QStringLiteral("Qt's Wayland plugin is not installed (package qt6-wayland)");
    return display.isEmpty()
        ? QStringLiteral("WAYLAND_DISPLAY is not set")
        : QStringLiteral("the Wayland display %1 (WAYLAND_DISPLAY) cannot be reached").arg(display);
}

// Why no window system could be started, from those that Qt tries: the ones
// QT_QPA_PLATFORM names, else Wayland where the session names one, then X.
QString displayCause()
{
    QStringList platforms;
    for (const QString& named : qEnvironmentVariable("QT_QPA_PLATFORM").split(u';', Qt::SkipEmptyParts))
        platforms.append(named.section(u':', 0, 0));
    if (platforms.isEmpty()) {
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
            || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
            platforms.append(QStringLiteral("wayland"));
        platforms.append(QStringLiteral("xcb"));
    }
    QStringList causes;
    for (const QString& platform : std::as_const(platforms)) {
        if (platform == u"xcb")
            causes.append(xDisplayCause());
        else if (platform.startsWith(u"wayland"))
            causes.append(waylandDisplayCause());
        else
            causes.append(
                QStringLiteral("QT_QPA_PLATFORM names %1, which cannot be started here").arg(platform));
    }
    return causes.join(QLatin1String("; "));
}

// Qt ends its start with a fatal message, after its own warnings, where no
// window system can be started: that one is said instead, and the process
// ends without a core.
void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        held.append({type, context.category, text});
        return;
    }
    const QString cause = displayCause();
    if (sayNoDisplay)
        sayNoDisplay(cause);
    else
        std::fprintf(stderr, "Kelvane cannot show its windows: %s.\n", qPrintable(cause));
    std::fflush(nullptr);
    std::_Exit(1);
}

// Before Qt starts, as Qt's start may already write files (font caches).
int& startingWindowSystem(int& argc)
{
    ignoreFileSizeSignal();
    passOn = qInstallMessageHandler(holdWhileStarting);
    return argc;
}
} // namespace

KelvaneApplication::KelvaneApplication(int& argc, char** argv)
    : QApplication(startingWindowSystem(argc), argv)
{
    qInstallMessageHandler(passOn);
    for (const HeldMessage& message : std::exchange(held, {}))
        passOn(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
               message.text);
}

void KelvaneApplication::whenNoDisplay(std::function<void(const QString& cause)> say)
{
    sayNoDisplay = std::move(say);
}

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
