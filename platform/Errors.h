#pragma once
// The program's error kinds. C++ raises none of them by itself: checked
// containers, explicit null checks, typed getters and the evaluator's depth
// guard throw them, so one internal-error box can name what went wrong.

#include <QString>
#include <exception>
#include <string>

class KelvaneError : public std::exception {
public:
    explicit KelvaneError(const char* what = "Kelvane error") : m_what(what) {}
    const char* what() const noexcept override { return m_what; }

private:
    const char* m_what;
};

class NilObjectError : public KelvaneError {
public:
    NilObjectError() : KelvaneError("Nil object") {}
};

class IllegalCastError : public KelvaneError {
public:
    IllegalCastError() : KelvaneError("Illegal cast") {}
};

class OutOfBoundsError : public KelvaneError {
public:
    OutOfBoundsError() : KelvaneError("Out of bounds") {}
};

class StackOverflowError : public KelvaneError {
public:
    StackOverflowError() : KelvaneError("Stack overflow") {}
};

class TypeMismatchError : public KelvaneError {
public:
    TypeMismatchError() : KelvaneError("Type mismatch") {}
};

// An error whose message is written for the user, such as a file that
// cannot be read or written: it is shown as it stands, not as an internal
// error, so the user learns which file failed and why.
class ReportableError : public KelvaneError {
public:
    explicit ReportableError(const QString& message)
        : KelvaneError("Reportable error"), m_message(message), m_bytes(message.toStdString())
    {}
    const char* what() const noexcept override { return m_bytes.c_str(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    std::string m_bytes;
};

// The system's reason for an error number (errno), in English whatever the
// user's language: the program's own words around it are English, and a
// sentence should not end in another language.
QString systemErrorText(int error);

// ": Nil object", ": Out of bounds", ... or ": Unknown" for anything else.
QString exceptionKindText(std::exception_ptr error);

// The three lines of the internal-error box.
QString internalErrorMessage(const QString& label, std::exception_ptr error);

// Shows the internal-error box through UiServices (a ReportableError shows
// its own message instead). Inside a paint event the
// box is deferred until the event loop is free again, and shown once.
void reportInternalError(const QString& label, std::exception_ptr error);

inline constexpr const char* kUnhandledLabel = "App UnhandledException";

// Throws NilObjectError for a null pointer and returns it otherwise.
template <class T>
T* checkedPtr(T* p)
{
    if (!p)
        throw NilObjectError();
    return p;
}

// Runs f; any exception is reported under label. Returns whether f completed.
template <class F>
bool guarded(const QString& label, F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        reportInternalError(label, std::current_exception());
        return false;
    }
}

// Same, for a function with a result: the fallback stands in after an error.
template <class R, class F>
R guardedValue(const QString& label, R fallback, F&& f)
{
    try {
        return f();
    } catch (...) {
        reportInternalError(label, std::current_exception());
        return fallback;
    }
}

// Entry points that Qt calls and that name no label of their own.
template <class F>
bool guardUnhandled(F&& f)
{
    return guarded(QString::fromLatin1(kUnhandledLabel), std::forward<F>(f));
}

// Marks a paint event in progress (nesting allowed), so errors are deferred
// and each is reported once afterwards. Resize steps use it too: a box's
// event loop inside a layout's resize would take the next steps re-entrantly.
class PaintScope {
public:
    PaintScope();
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    static bool active();
};
