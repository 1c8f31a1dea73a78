/*
 * Builds the Configure Game dialog at fixed design coordinates and lays the strategy cells out
 * again whenever the game type changes. Values move in and out through Show/Get pairs. create()
 * builds the controls and then calls opened() on the controls that need it, whose Open handlers
 * give each colour button its default colour and fill the letter choosers. A letter chooser's
 * change is passed to the other choosers through FixList, and every connected Qt signal reaches
 * its handler through guardUnhandled.
 */
#include "WindowConfigure.h"

#include "ColorMenu.h"
#include "ControlLook.h"
#include "Controls.h"
#include "Errors.h"
#include "Globals.h"
#include "Numbers.h"
#include "Text.h"
#include "VarNamePopup.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Short names for the anchor sides given to m_anchors.lock; setContentHeight applies them when the
// height changes.
constexpr int L = Anchors::Left;
constexpr int R = Anchors::Right;
constexpr int B = Anchors::Bottom;

// Colour numbers that the strategy slots start with: red, blue, green,
// purple, orange, aqua.
constexpr std::array<int32_t, 6> DefaultColors{0, 1, 2, 3, 5, 6};

QLineEdit* newTextField(QWidget* parent, int left, int top, int width, int height)
{
    auto* field = new QLineEdit(parent);
    setFieldColors(field);
    // No length limit: the document keeps names of any length.
    field->setMaxLength(std::numeric_limits<int>::max());
    placeInContent(field, left, top, width, height);
    return field;
}

// Plain text format keeps a role name from being read as markup.
StaticLabelAdj* newLabel(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* label = new StaticLabelAdj(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    placeInContent(label, left, top, width, height);
    return label;
}

// A long text is shown from its start, as a user reads it.
void showText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

GroupBoxAdj* newGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* group = new GroupBoxAdj(caption, parent);
    placeInContent(group, left, top, width, height);
    return group;
}

// Signals from Qt reach the handlers through this net.
template <class F>
auto handler(F f)
{
    // The wrapper takes any argument list, so one form fits signals with and without parameters.
    return [f](auto&&... args) { guardUnhandled([&] { f(args...); }); };
}

} // namespace

std::unique_ptr<WindowConfigure> WindowConfigure::create(QWidget* parent)
{
    std::unique_ptr<WindowConfigure> dialog(new WindowConfigure(parent));
    // OpenControls runs only after the constructor has finished, so the handlers that the Open
    // signals reach find every control already built.
    dialog->OpenControls();
    return dialog;
}

WindowConfigure::WindowConfigure(QWidget* parent) : QDialog(parent)
{
    WindowSettings();
    CreateControls();
}

void WindowConfigure::WindowSettings()
{
    setWindowTitle(QStringLiteral("Configure Game"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    // The dialog starts at the design size; setContentHeight later changes only its height.
    setFixedSize(DesignWidth, DesignHeight);
    useLayoutLook(this);
    // Taking the focus from every control leaves it with the dialog itself,
    // which still answers Return and Escape.
    setFocusPolicy(Qt::ClickFocus);
}

void WindowConfigure::CreateControls()
{
    // One group after another: the order of creation is the focus order.
    CreateGameTypeGroup();
    CreateRoleGroup();
    CreateStrategyGroup();
    CreateVariableGroup();
    CreateButtons();
    CreateRole2StrategyCells();
}

void WindowConfigure::CreateGameTypeGroup()
{
    GroupGameType = newGroup(this, QStringLiteral("Select Game Type"), 20, 14, 560, 52);

    popGameType = new PopMenuAdj(GroupGameType);
    placeInContent(popGameType, 32, 38, 536, 22);
    setPixelSize(popGameType, 12);
    // ShowGameType computes rows from this order: five symmetric sizes, then two asymmetric ones.
    popGameType->addItems({QStringLiteral("Symmetric 2x2"), QStringLiteral("Symmetric 3x3"),
                           QStringLiteral("Symmetric 4x4"), QStringLiteral("Symmetric 5x5"),
                           QStringLiteral("Symmetric 6x6"), QStringLiteral("Asymmetric 2x2"),
                           QStringLiteral("Asymmetric 3x3")});
    popGameType->setCurrentIndex(-1);
    // Connected after the index is cleared to -1, so building the menu raises no layout change.
    connect(popGameType, &QComboBox::currentIndexChanged, this,
            handler([this](int) { popGameType_Change(); }));
}

void WindowConfigure::CreateRoleGroup()
{
    GroupRoleDef = newGroup(this, QStringLiteral("Define Roles"), 20, 74, 560, 52);
    // Shown only for a two-role game type.
    GroupRoleDef->hide();
    for (int i = 0; i < 2; ++i) {
        // Role 1's label sits at x 32 and Role 2's at 314, each with its field 50 pixels to the
        // right.
        roleDefLabel(i) =
            newLabel(GroupRoleDef, Globals::MakeStr(QStringLiteral("Role %1:"), {QString::number(i + 1)}),
                     32 + 282 * i, 97, 44, 22);
        EditRoleName(i) = newTextField(GroupRoleDef, 82 + 282 * i, 97, 204, 22);
        connect(EditRoleName(i), &QLineEdit::textChanged, this,
                handler([this, i](const QString&) { EditRoleName_TextChange(i); }));
    }
}

void WindowConfigure::CreateStrategyGroup()
{
    GroupStrategyDef = newGroup(this, QStringLiteral("Define Strategies"), 20, 134, 560, 86);
    for (int i = 0; i < 6; ++i) {
        // Starting places only, which popGameType_Change replaces; e.g. slot 4 gets top 157+32=189
        // and left 138+150=288.
        const int top = 157 + 32 * (i / 3);
        auto* colour = new ColorMenu(GroupStrategyDef);
        placeInContent(colour, 138 + 150 * (i % 3), top, 22, 22);
        colour->hide();
        ColorStrategy1(i) = colour;
        connect(colour, &ColorMenu::Open, this, handler([this, i] { ColorStrategy1_Open(i); }));
        EditStrategyName1(i) = newTextField(GroupStrategyDef, 164 + 150 * (i % 3), top, 104, 22);
        EditStrategyName1(i)->hide();
    }
    for (int i = 0; i < 2; ++i) {
        labelRoleName(i) =
            newLabel(GroupStrategyDef, Globals::MakeStr(QStringLiteral("Role %1:"), {QString::number(i + 1)}),
                     32, i == 0 ? 157 : 190, 100, 20);
        labelRoleName(i)->hide();
    }
}

void WindowConfigure::CreateVariableGroup()
{
    GroupVariableDef = newGroup(this, QStringLiteral("Define Variables"), 20, 226, 560, 86);
    // m_anchors.apply in setContentHeight repositions the controls locked here.
    m_anchors.lock(GroupVariableDef, B | R);
    for (int i = 0; i < 6; ++i) {
        auto* letters = new VarNamePopup(GroupVariableDef);
        placeInContent(letters, 32 + 184 * (i % 3), 252 + 30 * (i / 3), 42, 20);
        setPixelSize(letters, 12);
        varNameSelector(i) = letters;
        connect(letters, &VarNamePopup::ValueChange, this,
                handler([this, i](const QString& newValue, const QString& oldValue) {
                    varNameSelector_ValueChange(i, newValue, oldValue);
                }));
        editVarDefinition(i) =
            newTextField(GroupVariableDef, 80 + 184 * (i % 3), 250 + 30 * (i / 3), 120, 22);
        // A definition field stays disabled until its chooser holds a letter.
        editVarDefinition(i)->setEnabled(false);
    }
}

void WindowConfigure::CreateButtons()
{
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    placeInContent(btnOK, 350, 324, 80, 20);
    btnOK->setAutoDefault(false);
    // Auto-default is off on both buttons, so Return keeps pressing OK even while Cancel has the
    // focus.
    btnOK->setDefault(true);
    m_anchors.lock(btnOK, B | L);
    connect(btnOK, &QPushButton::clicked, this, handler([this](bool) { btnOK_Action(); }));

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    placeInContent(btnCancel, 170, 324, 80, 20);
    btnCancel->setAutoDefault(false);
    m_anchors.lock(btnCancel, B | L);
    connect(btnCancel, &QPushButton::clicked, this, handler([this](bool) { btnCancel_Action(); }));
}

void WindowConfigure::CreateRole2StrategyCells()
{
    // Role 2's cells wait outside the window until a two-role layout places
    // them; created last, they come last in the focus order.
    for (int i = 0; i < 3; ++i) {
        // Three cells suffice: the two-role types in the menu have at most three strategies.
        EditStrategyName2(i) = newTextField(this, 666, 161 + 27 * i, 104, 22);
        EditStrategyName2(i)->hide();
        auto* colour = new ColorMenu(this);
        placeInContent(colour, 641, 161 + 27 * i, 22, 22);
        colour->hide();
        ColorStrategy2(i) = colour;
        connect(colour, &ColorMenu::Open, this, handler([this, i] { ColorStrategy2_Open(i); }));
    }
}

void WindowConfigure::OpenControls()
{
    // opened() runs once per control; the colour buttons' Open handlers set their DefaultColors
    // entry and the letter choosers' Open fills their rows.
    GroupGameType->opened();
    popGameType->opened();
    GroupRoleDef->opened();
    for (int i = 0; i < 2; ++i)
        roleDefLabel(i)->opened();
    GroupStrategyDef->opened();
    for (int i = 0; i < 6; ++i)
        ColorStrategy1(i)->opened();
    for (int i = 0; i < 2; ++i)
        labelRoleName(i)->opened();
    GroupVariableDef->opened();
    for (int i = 0; i < 6; ++i)
        varNameSelector(i)->opened();
    for (int i = 0; i < 3; ++i)
        ColorStrategy2(i)->opened();
}

void WindowConfigure::setContentHeight(int height)
{
    setFixedSize(DesignWidth, height);
    // The width stays DesignWidth; only the anchored controls are repositioned for the new height.
    m_anchors.apply(QSize(DesignWidth, height));
}

// ---- Game-type layout -------------------------------------------------------

void WindowConfigure::popGameType_Change()
{
    if (popGameType->currentText().isEmpty())
        return; // no type chosen: the layout stays as it is
    // Only defaults for GetGameType; the text is not empty here, so both are overwritten.
    int32_t roles = 1;
    int32_t strategies = 2;
    GetGameType(roles, strategies);

    // labelRoom keeps 106 pixels at the group's left for the role labels when there are two roles.
    int labelRoom;
    if (roles == 1) {
        setContentHeight(304);
        setContentTop(GroupStrategyDef, 74);
        GroupRoleDef->hide();
        labelRoleName(0)->hide();
        labelRoleName(1)->hide();
        labelRoom = 0;
    } else {
        setContentHeight(364);
        setContentTop(GroupStrategyDef, 134);
        GroupRoleDef->show();
        labelRoleName(0)->show();
        labelRoleName(1)->show();
        labelRoom = 106;
    }

    const QRect group = contentRect(GroupStrategyDef);
    // Adding 13 pushes the last column's trailing gap past the group's edge; e.g. a 560-wide group
    // with labels gives 560-12-12-106+13 = 443.
    const int span = (group.width() - 12 - 12 - labelRoom) + 13;
    const int firstX = group.left() + 12 + labelRoom;

    int rows;
    // Two rows hold one role each, or one role with more than three strategies; otherwise a single
    // row is used and the dialog shrinks by 34, e.g. 304 to 270 for Symmetric 2x2.
    if (roles == 2 || strategies > 3) {
        rows = 2;
        GroupStrategyDef->resize(group.width(), 86);
    } else {
        rows = 1;
        GroupStrategyDef->resize(group.width(), 52);
        setContentHeight(height() - 34);
    }
    // One role spreads its strategies over the rows: 5 strategies in 2 rows give ceil(2.5) = 3
    // columns. Two roles use one column per strategy.
    const int columns = roles > 1 ? strategies : toInt32(std::ceil(double(strategies) / rows));

    // Every cell is hidden first, so only the cells placed below are shown.
    for (int i = 0; i < 6; ++i) {
        EditStrategyName1(i)->hide();
        ColorStrategy1(i)->hide();
    }
    for (int i = 0; i < 3; ++i) {
        EditStrategyName2(i)->hide();
        ColorStrategy2(i)->hide();
    }

    const int groupTop = contentRect(GroupStrategyDef).top();
    // Column starts stay fractional until placement so the rounding error does not accumulate;
    // with span 443 and 3 columns, column 1 starts 147.67 past firstX and names are 443/3-39 ≈
    // 108.7 wide before toInt32.
    auto columnLeft = [&](int c) { return firstX + double(c * span) / columns; };
    const double nameWidth = double(span) / columns - 26 - 13;
    auto placeCell = [&](ColorMenu* colour, QLineEdit* name, int c, int colourTop, int nameTop) {
        colour->show();
        name->show();
        setContentLeft(colour, toInt32(columnLeft(c)));
        setContentLeft(name, toInt32(columnLeft(c) + 26));
        name->resize(toInt32(nameWidth), name->height());
        setContentTop(colour, colourTop);
        setContentTop(name, nameTop);
    };

    int k = 0;
    if (roles < 2) {
        // One role fills the cells row by row and stops at the strategy count; 5 strategies in 3
        // columns put slots 0-2 on the first row and 3-4 on the second.
        for (int r = 0; r < rows && k < strategies * roles; ++r)
            for (int c = 0; c < columns && k < strategies * roles; ++c, ++k)
                placeCell(ColorStrategy1(k), EditStrategyName1(k), c, groupTop + 23 + 32 * r,
                          groupTop + 23 + 32 * r);
    } else {
        // Each column holds one strategy for both roles, with role 2 a row of 32 pixels lower, and
        // each colour button sits one pixel below its name.
        for (int c = 0; c < columns; ++c, ++k) {
            placeCell(ColorStrategy1(k), EditStrategyName1(k), c, groupTop + 24, groupTop + 23);
            placeCell(ColorStrategy2(k), EditStrategyName2(k), c, groupTop + 24 + 32, groupTop + 23 + 32);
        }
    }

    // Focus returns to the dialog itself, whose ClickFocus policy leaves no field selected after
    // the layout change.
    setFocus(Qt::OtherFocusReason);
}

// ---- Handlers -------------------------------------------------------------------

void WindowConfigure::EditRoleName_TextChange(int index)
{
    labelRoleName(index)->setText(EditRoleName(index)->text() + QLatin1Char(':'));
}

void WindowConfigure::ColorStrategy1_Open(int index)
{
    // DefaultColors has six entries, one for each role-1 slot; role 2 uses the first three.
    ColorStrategy1(index)->SetColorIndex(DefaultColors.at(size_t(index)));
}

void WindowConfigure::ColorStrategy2_Open(int index)
{
    ColorStrategy2(index)->SetColorIndex(DefaultColors.at(size_t(index)));
}

void WindowConfigure::varNameSelector_ValueChange(int index, const QString& newValue, const QString& oldValue)
{
    // Each other chooser refuses newValue and offers oldValue again, so a letter held here leaves
    // the other choosers' rows.
    for (int j = 0; j < varNameSelector.size(); ++j)
        if (j != index)
            varNameSelector(j)->FixList(newValue, oldValue);
    // Choosing the blank row clears the definition and disables it.
    if (newValue.isEmpty()) {
        editVarDefinition(index)->clear();
        editVarDefinition(index)->setEnabled(false);
    } else {
        editVarDefinition(index)->setEnabled(true);
    }
}

void WindowConfigure::btnOK_Action()
{
    result = true;
    QDialog::done(QDialog::Accepted);
}

void WindowConfigure::btnCancel_Action()
{
    result = false;
    QDialog::done(QDialog::Rejected);
}

// Qt routes Escape and the window's close through reject(), and Return through the default OK
// button, so result is set on every one of these paths just as the buttons set it.
void WindowConfigure::accept() { btnOK_Action(); }
void WindowConfigure::reject() { btnCancel_Action(); }

// ---- Exchange -------------------------------------------------------------------------

void WindowConfigure::ShowGameType(int32_t roles, int32_t strategies)
{
    // 1 role with 2 to 6 strategies gives rows 0 to 4, and 2 roles with 2 or 3 give rows 5 and 6;
    // anything else clears the choice. The sum is taken in int64_t so extreme arguments cannot
    // overflow.
    const int64_t row = int64_t(strategies) + 5 * (int64_t(roles) - 1) - 2;
    popGameType->setCurrentIndex(row >= 0 && row < popGameType->count() ? int(row) : -1);
}

void WindowConfigure::GetGameType(int32_t& roles, int32_t& strategies) const
{
    const QString type = popGameType->currentText();
    // With no type chosen, roles and strategies keep what the caller passed in.
    if (type.isEmpty())
        return;
    // Roles come from textEquals on the first letter against "a", and strategies from the last
    // character, so "Symmetric 4x4" gives 1 role and 4 strategies.
    roles = textEquals(type.left(1), QStringLiteral("a")) ? 2 : 1;
    strategies = toInt32(textToNumber(type.right(1)));
}

void WindowConfigure::ShowRoleNames(const Array<QString>& names, int32_t last)
{
    // last is inclusive: 1 covers both roles.
    for (int i = 0; i <= last; ++i) {
        showText(EditRoleName(i), names(i));
        // Set after showText, this replaces the "name:" text that textChanged put there; an empty
        // name shows "Role n".
        labelRoleName(i)->setText(names(i).isEmpty()
                                      ? Globals::MakeStr(QStringLiteral("Role %1"), {QString::number(i + 1)})
                                      : names(i));
    }
}

void WindowConfigure::GetRoleNames(Array<QString>& names, int32_t last) const
{
    // Names are trimmed on the way out, while the fields keep their spaces.
    for (int i = 0; i <= last; ++i)
        names(i) = EditRoleName(i)->text().trimmed();
}

void WindowConfigure::ShowStrategyColors(const Array<int32_t>& colours1, const Array<int32_t>& colours2)
{
    // colours1 needs an entry for each role-1 button and colours2 one for each role-2 button;
    // SetColorIndex ignores numbers outside the table.
    for (int i = 0; i < ColorStrategy1.size(); ++i)
        ColorStrategy1(i)->SetColorIndex(colours1(i));
    for (int i = 0; i < ColorStrategy2.size(); ++i)
        ColorStrategy2(i)->SetColorIndex(colours2(i));
}

void WindowConfigure::ShowStrategyNames(const Array<QString>& names1, const Array<QString>& names2)
{
    for (int i = 0; i < EditStrategyName1.size(); ++i)
        showText(EditStrategyName1(i), names1(i));
    for (int i = 0; i < EditStrategyName2.size(); ++i)
        showText(EditStrategyName2(i), names2(i));
}

void WindowConfigure::GetStrategyNames(Array<QString>& names1, Array<QString>& names2) const
{
    for (int i = 0; i < EditStrategyName1.size(); ++i)
        names1(i) = EditStrategyName1(i)->text().trimmed();
    for (int i = 0; i < EditStrategyName2.size(); ++i)
        names2(i) = EditStrategyName2(i)->text().trimmed();
}

void WindowConfigure::GetStrategyColors(Array<int32_t>& colours1, Array<int32_t>& colours2) const
{
    // Hidden buttons are read too, so unused slots return their current colour numbers.
    for (int i = 0; i < ColorStrategy1.size(); ++i)
        colours1(i) = ColorStrategy1(i)->GetColorIndex();
    for (int i = 0; i < ColorStrategy2.size(); ++i)
        colours2(i) = ColorStrategy2(i)->GetColorIndex();
}

void WindowConfigure::ShowVariableDefinitions(const Array<QString>& defs, int32_t last)
{
    for (int i = 0; i <= last; ++i)
        showText(editVarDefinition(i), defs(i));
}

void WindowConfigure::GetVariableDefinitions(Array<QString>& defs, int32_t last) const
{
    for (int i = 0; i <= last; ++i)
        defs(i) = editVarDefinition(i)->text().trimmed();
}

void WindowConfigure::ShowVariableLetters(const Array<QString>& letters, int32_t last)
{
    // SetValue reports each change, so the siblings' rows are narrowed as each letter arrives.
    for (int i = 0; i <= last; ++i)
        varNameSelector(i)->SetValue(letters(i));
}

void WindowConfigure::GetVariableLetters(Array<QString>& letters, int32_t last) const
{
    for (int i = 0; i <= last; ++i)
        letters(i) = varNameSelector(i)->value();
}
