#include "MatrixEditStyled.h"

#include "ControlLook.h"
#include "Text.h"

#include <QAction>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <array>
#include <vector>

namespace {

constexpr QChar kPi(0x03C0);
constexpr QChar kE(0x00E9);
// Shown in place of a line break or another control character that a paste
// or a document brought in: one visible position per stored character.
constexpr QChar kControlMark(0x23CE);

// Exact and case-sensitive: capital O is left out on purpose.
const QString& formulaCharacters()
{
    static const QString chars =
        QStringLiteral("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ0123456789.+-*/()^,[]{}");
    return chars;
}

enum Style : unsigned char { Plain = 0, Bold = 1, Italic = 2 };

// The character a key types into a formula, or nothing when the key is
// refused. Keys are told apart by key code: a Ctrl combination carries a
// control character as its text and must not pass for Backspace or Return.
QString typedCharacter(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool alt = mods & Qt::AltModifier;
    // Ctrl+Alt is AltGr on some keyboards and still types characters.
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !alt)
        return {};
    QString key = e->text();
    if (key == QString(kPi) || (alt && e->key() == Qt::Key_P))
        key = QString(kPi);
    if (key == QString(kE) || (alt && e->key() == Qt::Key_E))
        key = QString(kE);
    if (key == QString(kPi) || key == QString(kE))
        return key;
    if (key.size() == 1 && formulaCharacters().contains(key.at(0), Qt::CaseSensitive))
        return key;
    return {};
}

bool isControlLike(QChar c)
{
    const ushort u = c.unicode();
    // Line and paragraph separators and the document's own object and frame
    // markers would split or reshape the one line.
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || u == 0xFFFC || u == 0xFDD0
        || u == 0xFDD1;
}

} // namespace

MatrixEditStyled::MatrixEditStyled(QWidget* parent) : QTextEdit(parent)
{
    // The cell edits Value itself; the text area's own editing stays off.
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);

    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
    setTint(Qt::white);
    centreVertically();

    connect(this, &QTextEdit::textChanged, this, &MatrixEditStyled::onTextChanged);

    addMenuHandler(QStringLiteral("MatrixInsertE"), [this](int) { return menuInsert(QString(kE)); });
    addMenuHandler(QStringLiteral("MatrixInsertPi"), [this](int) { return menuInsert(QString(kPi)); });
    addMenuHandler(QStringLiteral("EditCopy"), [this](int) { return menuCopy(); });
    addMenuHandler(QStringLiteral("EditCut"), [this](int) { return menuCut(); });
    addMenuHandler(QStringLiteral("EditPaste"), [this](int) { return menuPaste(); });
    addMenuHandler(QStringLiteral("EditClear"), [this](int) { return menuClear(); });
    addMenuHandler(QStringLiteral("EditSelectAll"), [this](int) { return menuSelectAll(); });
}

MatrixEditStyled::~MatrixEditStyled()
{
    // The base class tears its document down after this part is gone: a
    // change reported then would reach a cell that no longer exists.
    blockSignals(true);
    m_rebuilding = true;
}

void MatrixEditStyled::SetLocationInfo(int role_, int row_, int column_)
{
    role = role_;
    row = row_;
    column = column_;
}

void MatrixEditStyled::SetFormula(const QString& formula)
{
    Value = formula;
    textChangeHandling();
}

QString MatrixEditStyled::displayText(const QString& value)
{
    QString shown = value;
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = shown.at(i);
        if (c == kE)
            shown[i] = QLatin1Char('e');
        else if (isControlLike(c))
            shown[i] = kControlMark;
        else if (c.isHighSurrogate() && i + 1 < n && shown.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

void MatrixEditStyled::FormatPayoff()
{
    const QScopedValueRollback<bool> guard(m_rebuilding, true);
    const QString shown = displayText(Value);
    std::vector<unsigned char> style(size_t(shown.size()), Plain);

    // Each search resumes one character after the previous match's start.
    static const std::array<QString, 4> functions = {QStringLiteral("min("), QStringLiteral("max("),
                                                     QStringLiteral("ln("), QStringLiteral("fct(")};
    for (const QString& name : functions) {
        int from = 0;
        int k;
        while ((k = textIndexOf(Value, name, from)) >= 0) {
            for (int i = k; i < k + int(name.size()) - 1; ++i)
                style[size_t(i)] |= Bold;
            from = k + 1;
        }
    }
    for (int i = 0; i < int(Value.size()); ++i) {
        if (Value.at(i) == kPi)
            style[size_t(i)] |= Bold;
        else if (Value.at(i) == kE)
            style[size_t(i)] |= Bold | Italic;
    }

    // Plain-text insertion run by run: nothing in a formula is read as markup.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setFontItalic(false);
    cursor.setBlockCharFormat(plain);
    int start = 0;
    while (start < int(shown.size())) {
        int end = start + 1;
        while (end < int(shown.size()) && style[size_t(end)] == style[size_t(start)])
            ++end;
        QTextCharFormat format = plain;
        if (style[size_t(start)] & Bold)
            format.setFontWeight(QFont::Bold);
        if (style[size_t(start)] & Italic)
            format.setFontItalic(true);
        cursor.insertText(shown.mid(start, end - start), format);
        start = end;
    }
    cursor.endEditBlock();
}

QColor MatrixEditStyled::tint() const { return palette().color(QPalette::Base); }

void MatrixEditStyled::setTint(const QColor& color) { setFieldColors(this, color); }

void MatrixEditStyled::selection(int& start, int& length) const
{
    const QTextCursor c = textCursor();
    start = qBound(0, c.selectionStart(), int(Value.size()));
    length = qBound(0, c.selectionEnd(), int(Value.size())) - start;
}

void MatrixEditStyled::replaceRange(int start, int length, const QString& text, int caret)
{
    const QString before = Value;
    Value.replace(start, length, text);
    SelStartSaved = caret;
    if (Value != before) {
        textChangeHandling();
    } else {
        QTextCursor c = textCursor();
        c.setPosition(qBound(0, caret, int(document()->characterCount() - 1)));
        setTextCursor(c);
    }
}

void MatrixEditStyled::textChangeHandling()
{
    FormatPayoff();
    QTextCursor c = textCursor();
    c.setPosition(qBound(0, SelStartSaved, int(document()->characterCount() - 1)));
    setTextCursor(c);
    ensureCursorVisible();
    emit ValueChange(role, row, column, Value);
    viewport()->update();
}

void MatrixEditStyled::onTextChanged()
{
    // A change that did not come from our own handlers (an input method, a
    // drop) is undone at once: the display always follows Value.
    if (m_rebuilding)
        return;
    textChangeHandling();
}

bool MatrixEditStyled::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
        if (!ctrl && (mods & Qt::AltModifier) && (key->key() == Qt::Key_P || key->key() == Qt::Key_E)) {
            e->accept(); // Alt+P and Alt+E type here
            return true;
        }
        if (ctrl) {
            // Cut, Copy, Paste, Select All and the rest belong to the menu,
            // whose handlers keep the stored form.
            e->ignore();
            return false;
        }
    }
    return QTextEdit::event(e);
}

void MatrixEditStyled::keyPressEvent(QKeyEvent* e)
{
    int s = 0;
    int n = 0;
    selection(s, n);
    SelStartSaved = s;
    e->accept();

    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Every keystroke has been reported already; leaving ends the edit.
        clearFocus();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QTextEdit::keyPressEvent(e);
        return;
    case Qt::Key_Delete:
        if (n > 0) {
            replaceRange(s, n, {}, s);
        } else if (s < int(Value.size())) {
            // A character outside the basic plane goes as a whole.
            const int len =
                Value.at(s).isHighSurrogate() && s + 1 < int(Value.size()) && Value.at(s + 1).isLowSurrogate()
                ? 2
                : 1;
            replaceRange(s, len, {}, s);
        }
        return;
    case Qt::Key_Backspace:
        if (n > 0) {
            replaceRange(s, n, {}, s);
        } else if (s > 0) {
            const int len =
                s >= 2 && Value.at(s - 1).isLowSurrogate() && Value.at(s - 2).isHighSurrogate() ? 2 : 1;
            replaceRange(s - len, len, {}, s - len);
        }
        return;
    default:
        break;
    }

    const QString typed = typedCharacter(e);
    if (typed.isEmpty())
        return; // refused silently
    replaceRange(s, n, typed, s + 1);
}

void MatrixEditStyled::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    setInsertItemsEnabled(true);
}

void MatrixEditStyled::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    // Opening a menu takes the focus for a moment; Insert π must stay
    // available in that very menu.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::MenuBarFocusReason)
        return;
    setInsertItemsEnabled(false);
    viewport()->update();
}

void MatrixEditStyled::setInsertItemsEnabled(bool enabled)
{
    for (const char* name : {"MatrixInsertE", "MatrixInsertPi"})
        for (QAction* action : CommandRouter::instance().items(QLatin1String(name)))
            action->setEnabled(enabled);
}

void MatrixEditStyled::resizeEvent(QResizeEvent* e)
{
    QTextEdit::resizeEvent(e);
    centreVertically();
}

void MatrixEditStyled::changeEvent(QEvent* e)
{
    QTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        centreVertically();
}

void MatrixEditStyled::centreVertically()
{
    // A text area starts its text at the top; the one line sits in the
    // middle of the cell instead.
    // Capitals and digits, the bulk of a formula, are centred; the line
    // still fits whole.
    const QFontMetricsF metrics(font());
    const qreal baseline = (viewport()->height() + metrics.capHeight()) / 2;
    const int room = qMax(0, qFloor(viewport()->height() - metrics.height()));
    const int top = qBound(0, qRound(baseline - metrics.ascent()), room);
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    if (format.topMargin() == top && format.leftMargin() == 2)
        return;
    format.setTopMargin(top);
    format.setBottomMargin(0);
    format.setLeftMargin(2);
    format.setRightMargin(2);
    // A new frame format counts as a change of the text; it is none.
    const QScopedValueRollback<bool> guard(m_rebuilding, true);
    document()->rootFrame()->setFrameFormat(format);
}

bool MatrixEditStyled::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

QMimeData* MatrixEditStyled::createMimeDataFromSelection() const
{
    // Drags and the primary selection carry the stored form, as Copy does.
    int s = 0;
    int n = 0;
    selection(s, n);
    auto* data = new QMimeData;
    data->setText(Value.mid(s, n));
    return data;
}

void MatrixEditStyled::insertFromMimeData(const QMimeData* source)
{
    // A middle-click paste follows the Paste rule.
    if (!source || !source->hasText())
        return;
    int s = 0;
    int n = 0;
    selection(s, n);
    const QString text = source->text();
    replaceRange(s, n, text, s + int(text.size()));
}

bool MatrixEditStyled::menuInsert(const QString& text)
{
    int s = 0;
    int n = 0;
    selection(s, n);
    replaceRange(s, n, text, s + 1);
    return true;
}

bool MatrixEditStyled::menuCopy()
{
    int s = 0;
    int n = 0;
    selection(s, n);
    if (n > 0)
        QGuiApplication::clipboard()->setText(Value.mid(s, n));
    return true;
}

bool MatrixEditStyled::menuCut()
{
    int s = 0;
    int n = 0;
    selection(s, n);
    if (n > 0) {
        QGuiApplication::clipboard()->setText(Value.mid(s, n));
        replaceRange(s, n, {}, s);
    }
    return true;
}

bool MatrixEditStyled::menuPaste()
{
    // Without text on the clipboard (a picture, say) nothing is replaced.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return true;
    int s = 0;
    int n = 0;
    selection(s, n);
    const QString text = data->text();
    replaceRange(s, n, text, s + int(text.size()));
    return true;
}

bool MatrixEditStyled::menuClear()
{
    int s = 0;
    int n = 0;
    selection(s, n);
    if (n > 0)
        replaceRange(s, n, {}, s);
    return true;
}

bool MatrixEditStyled::menuSelectAll()
{
    // Selecting changes nothing stored.
    selectAll();
    return true;
}
