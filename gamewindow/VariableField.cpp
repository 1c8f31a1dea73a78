#include "VariableField.h"

#include "ControlLook.h"
#include "GlobalsWidgets.h"
#include "Numbers.h"
#include "VariableArrows.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// One notch of a common mouse wheel.
constexpr int kWheelStep = 120;

// Digits and at most one decimal point: what the key filter lets the user
// type, and so what the field may show as typed.
bool isTypedForm(const QString& text)
{
    bool point = false;
    for (const QChar c : text) {
        if (c == u'.' && !point)
            point = true;
        else if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
} // namespace

VariableField::VariableField(QWidget* parent) : QLineEdit(parent)
{
    setFieldColors(this);
    // Connected before anyone else, so the value is settled before an owner
    // listening to textChanged looks at it.
    connect(this, &QLineEdit::textChanged, this, &VariableField::onTextChanged);
    addMenuHandler(QStringLiteral("EditSelectAll"), [this](int) {
        selectAll();
        return false; // the window and the application may see it too
    });
    // The Edit menu works on the text as a standard text field does; the
    // change reads the value like typing.
    addMenuHandler(QStringLiteral("EditCut"), [this](int) {
        cut();
        return true;
    });
    addMenuHandler(QStringLiteral("EditCopy"), [this](int) {
        copy();
        return true;
    });
    addMenuHandler(QStringLiteral("EditPaste"), [this](int) {
        paste();
        return true;
    });
    addMenuHandler(QStringLiteral("EditClear"), [this](int) {
        del();
        return true;
    });
}

bool VariableField::inRange(double v) const
{
    return (minVal <= v && v <= maxVal) || (maxVal == 0 && minVal >= 0 && v > minVal);
}

void VariableField::showValueText(double v)
{
    // Restored also when a ValueChange handler throws: a flag left set
    // would stop the field from reading the user's edits.
    QScopedValueRollback writing(m_writing, true);
    setText(numberToPlainText(v));
}

void VariableField::SetValue(double newValue, bool silent)
{
    if (!silent) {
        writeValue(newValue);
        return;
    }
    value = newValue;
    // Writing the text already shown raises no change; the flag must not
    // wait for the user's next edit and swallow it.
    bSilent = true;
    const auto clearSilence = qScopeGuard([this] { bSilent = false; });
    showValueText(newValue);
}

void VariableField::onTextChanged()
{
    if (m_clamping)
        return;
    if (bSilent) {
        bSilent = false;
        return;
    }
    // Our own writes (SetValue, a step) have set the value already. Any other
    // change is the user's: typing, and also cut, paste, undo or a drop.
    if (!m_writing) {
        value = textToNumber(text());
        // A paste or a drop may bring what no key could type (letters, a
        // second point, a line break): the field then shows the value read,
        // so it never shows one number while the game uses another.
        if (!isTypedForm(text())) {
            QScopedValueRollback clamping(m_clamping, true);
            showValueText(value);
        }
    }
    keyHit = false;
    checkAndReport();
}

void VariableField::checkAndReport()
{
    if (inRange(value)) {
        emit ValueChange(value);
        return;
    }
    // One rewrite and one report. A NaN takes the lower limit: it would fail
    // every comparison and never settle.
    const double clamped = std::isnan(value) ? minVal : std::min(maxVal, std::max(minVal, value));
    value = clamped;
    {
        QScopedValueRollback clamping(m_clamping, true);
        showValueText(clamped);
    }
    emit ValueChange(clamped);
}

void VariableField::writeValue(double v)
{
    value = v;
    const QString before = text();
    showValueText(v);
    // The same text raises no change; a value outside the limits (a NaN
    // shown as it came) must still settle.
    if (text() == before && !inRange(value))
        checkAndReport();
}

void VariableField::stepUp()
{
    writeValue(StepValue(value, true, {incrVal, minVal, maxVal, mult, noMin, noMax}));
}

void VariableField::stepDown()
{
    writeValue(StepValue(value, false, {incrVal, minVal, maxVal, mult, noMin, noMax}));
}

void VariableField::opened()
{
    if (!markOpened())
        return;
    // Sunken needs nothing: a line edit draws its own sunken frame.
    keyHit = false;
    SetValue(value, true);
    emit Open();
}

void VariableField::EnableMenuItems()
{
    const CommandRouter& router = CommandRouter::instance();
    auto enable = [&](const char* name, bool on) {
        if (QAction* item = router.item(QLatin1String(name)))
            item->setEnabled(on);
    };
    enable("EditSelectAll", true);
    enable("EditCut", hasSelectedText());
    enable("EditCopy", hasSelectedText());
    enable("EditClear", hasSelectedText());
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    enable("EditPaste", clip && clip->hasText());
    emit MenuItemsEnabling();
}

void VariableField::keyPressEvent(QKeyEvent* e)
{
    if (Globals::ValidPosFloat(this, text(), *e)) {
        e->accept();
        return;
    }
    keyHit = true;
    QLineEdit::keyPressEvent(e);
    // A key that changed nothing (an arrow) leaves keyHit for the next
    // change, which reads the text anyway.
}

void VariableField::focusOutEvent(QFocusEvent* e)
{
    // The menu bar taking the focus from the keyboard must not drop the
    // selection that Cut and Copy in its menus are about to use; a line
    // edit keeps it for a menu opened with the mouse already.
    if (e->reason() == Qt::MenuBarFocusReason) {
        QFocusEvent kept(e->type(), Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&kept);
        return;
    }
    QLineEdit::focusOutEvent(e);
}

void VariableField::paintEvent(QPaintEvent* e)
{
    if (displayPattern.isEmpty() || hasFocus() || text().isEmpty()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // Placed as the line edit places its own text: inside the frame and the
    // text margins, two pixels in at each side, one kept for the cursor.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QString shown = formatPattern(textToNumber(text()), displayPattern);
    const QFontMetrics fm = fontMetrics();
    const QRect line = r.adjusted(2, 0, -2, 0);
    const int used = qRound(QFontMetricsF(font()).horizontalAdvance(shown)) + 1;
    if (used > line.width()) {
        // Too wide for the pattern to help: the plain text, scrolled as usual.
        QLineEdit::paintEvent(e);
        return;
    }
    int scroll = 0;
    switch (QStyle::visualAlignment(layoutDirection(), alignment())
            & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
    case Qt::AlignRight:
        scroll = used - line.width() + 1;
        break;
    case Qt::AlignHCenter:
        scroll = (used - line.width()) / 2;
        break;
    default:
        break;
    }
    const int height = std::max(fm.boundingRect(shown).height(), fm.height());
    const int top = r.top() + (r.height() - height + 1) / 2;
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    p.setClipRect(r);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QPoint(line.left() - scroll, top + fm.ascent()), shown);
}

bool VariableField::event(QEvent* e)
{
    // Before QWidget::event, which drops the wheel of a disabled widget and
    // lets it reach the parent.
    if (e->type() == QEvent::Wheel) {
        handleFieldWheel(this, this, static_cast<QWheelEvent*>(e), m_wheelDelta);
        return true;
    }
    return QLineEdit::event(e);
}

void handleFieldWheel(QWidget* control, VariableField* field, QWheelEvent* e, int& pendingDelta)
{
    e->accept();
    if (!control->isEnabled() || !field) {
        pendingDelta = 0;
        return;
    }
    // Away from the user (positive in Qt) steps up. Touchpads send small
    // deltas; they are added up to whole notches.
    pendingDelta += e->angleDelta().y();
    while (pendingDelta >= kWheelStep) {
        pendingDelta -= kWheelStep;
        field->stepUp();
    }
    while (pendingDelta <= -kWheelStep) {
        pendingDelta += kWheelStep;
        field->stepDown();
    }
}
