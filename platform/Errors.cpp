/*
 * Turns a caught exception into the text of an error box and shows it through UiServices.
 * exceptionKindText rethrows the exception to match it against the program's error kinds and the
 * standard ones, and reportInternalError prefers a ReportableError's own message over that text.
 * While a PaintScope is open, each distinct message is queued once and shown by showDeferred from
 * the event loop after the paint.
 */
#include "Errors.h"

#include "UiServices.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <any>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <variant>

// Rethrowing is how the dynamic type is found; a null pointer skips the throw and, like any
// unlisted type, falls through to ": Unknown".
QString exceptionKindText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const NilObjectError&) {
        return QStringLiteral(": Nil object");
    } catch (const IllegalCastError&) {
        return QStringLiteral(": Illegal cast");
    } catch (const std::bad_any_cast&) {
        return QStringLiteral(": Type mismatch");
    } catch (const std::bad_cast&) {
        return QStringLiteral(": Illegal cast");
    } catch (const OutOfBoundsError&) {
        return QStringLiteral(": Out of bounds");
    } catch (const std::out_of_range&) {
        return QStringLiteral(": Out of bounds");
    } catch (const StackOverflowError&) {
        return QStringLiteral(": Stack overflow");
    } catch (const TypeMismatchError&) {
        return QStringLiteral(": Type mismatch");
    } catch (const std::bad_variant_access&) {
        return QStringLiteral(": Type mismatch");
    } catch (...) {}
    return QStringLiteral(": Unknown");
}

QString internalErrorMessage(const QString& label, std::exception_ptr error)
{
    return QStringLiteral("Kelvane has detected an internal error.\n"
                          "Please report the following line and what led to it:\n")
        + label + exceptionKindText(error);
}

namespace {
int paintDepth = 0;
QStringList deferredMessages;

void showDeferred()
{
    // The list stays filled while its boxes are open: the same error raised
    // again from a box's event loop is the report already being shown.
    for (qsizetype i = 0; i < deferredMessages.size(); ++i)
        UiServices::instance().messageBox(QString(deferredMessages.at(i)));
    deferredMessages.clear();
}
} // namespace

PaintScope::PaintScope() { ++paintDepth; }
PaintScope::~PaintScope() { --paintDepth; }
bool PaintScope::active() { return paintDepth > 0; }

void reportInternalError(const QString& label, std::exception_ptr error)
{
    QString message;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ReportableError& e) {
        message = e.message();
    } catch (...) {}
    // An empty ReportableError message, or any other exception, gets the internal-error text
    // instead.
    if (message.isEmpty())
        message = internalErrorMessage(label, error);
    if (!PaintScope::active()) {
        UiServices::instance().messageBox(message);
        return;
    }
    // A box inside a paint event would repaint and report again forever:
    // report each message once, after the paint.
    if (deferredMessages.contains(message))
        return;
    deferredMessages.append(message);
    // Only the first queued message schedules showDeferred; later ones join the list its loop
    // walks. Without an application object nothing is scheduled.
    if (deferredMessages.size() == 1 && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &showDeferred, Qt::QueuedConnection);
}

QString systemErrorText(int error)
{
    // glibc's untranslated description; strerror follows LC_MESSAGES.
    if (const char* text = ::strerrordesc_np(error))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown error %1").arg(error);
}
