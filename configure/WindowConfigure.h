#pragma once
// The Configure Game dialog: a game's type, role and strategy names,
// strategy colours and variable letters and definitions. It keeps no game of
// its own: the game window fills it through the Show operations, runs it
// modally and, after OK, reads it back through the Get operations straight
// into the game's own arrays.

#include "Array.h"
#include "Geometry.h"

#include <QDialog>
#include <cstdint>
#include <memory>

class ColorMenu;
class GroupBoxAdj;
class PopMenuAdj;
class QLineEdit;
class QPushButton;
class StaticLabelAdj;
class VarNamePopup;

class WindowConfigure : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 600;
    static constexpr int DesignHeight = 364;

    // Builds the dialog in two phases: the controls, then their Open hooks
    // (default colours, letter lists). No game type is chosen yet.
    static std::unique_ptr<WindowConfigure> create(QWidget* parent = nullptr);

    // True after OK, false after Cancel (and until either is used).
    bool result = false;

    // ---- Controls, under their design names --------------------------------
    GroupBoxAdj* GroupGameType = nullptr;
    PopMenuAdj* popGameType = nullptr;
    GroupBoxAdj* GroupRoleDef = nullptr;
    Array<StaticLabelAdj*> roleDefLabel = Array<StaticLabelAdj*>(2);
    Array<QLineEdit*> EditRoleName = Array<QLineEdit*>(2);
    GroupBoxAdj* GroupStrategyDef = nullptr;
    Array<ColorMenu*> ColorStrategy1 = Array<ColorMenu*>(6);
    Array<QLineEdit*> EditStrategyName1 = Array<QLineEdit*>(6);
    Array<StaticLabelAdj*> labelRoleName = Array<StaticLabelAdj*>(2);
    GroupBoxAdj* GroupVariableDef = nullptr;
    Array<VarNamePopup*> varNameSelector = Array<VarNamePopup*>(6);
    Array<QLineEdit*> editVarDefinition = Array<QLineEdit*>(6);
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    Array<QLineEdit*> EditStrategyName2 = Array<QLineEdit*>(3);
    Array<ColorMenu*> ColorStrategy2 = Array<ColorMenu*>(3);

    // ---- Handlers -------------------------------------------------------------
    void popGameType_Change();
    void EditRoleName_TextChange(int index);
    void ColorStrategy1_Open(int index);
    void varNameSelector_ValueChange(int index, const QString& newValue, const QString& oldValue);
    void btnOK_Action();
    void btnCancel_Action();
    void ColorStrategy2_Open(int index);

    // ---- Exchange with the game -------------------------------------------------
    // A pair that is not one of the seven game types chooses no row.
    void ShowGameType(int32_t roles, int32_t strategies);
    // Leaves both unchanged while no row is chosen.
    void GetGameType(int32_t& roles, int32_t& strategies) const;
    void ShowRoleNames(const Array<QString>& names, int32_t last);
    void GetRoleNames(Array<QString>& names, int32_t last) const;
    void ShowStrategyColors(const Array<int32_t>& colours1, const Array<int32_t>& colours2);
    void ShowStrategyNames(const Array<QString>& names1, const Array<QString>& names2);
    void GetStrategyNames(Array<QString>& names1, Array<QString>& names2) const;
    void GetStrategyColors(Array<int32_t>& colours1, Array<int32_t>& colours2) const;
    void ShowVariableDefinitions(const Array<QString>& defs, int32_t last);
    void GetVariableDefinitions(Array<QString>& defs, int32_t last) const;
    void ShowVariableLetters(const Array<QString>& letters, int32_t last);
    void GetVariableLetters(Array<QString>& letters, int32_t last) const;

    // The default and cancel keys act as OK and Cancel.
    void accept() override;
    void reject() override;

private:
    explicit WindowConfigure(QWidget* parent);
    void WindowSettings();
    void CreateControls();
    void CreateGameTypeGroup();
    void CreateRoleGroup();
    void CreateStrategyGroup();
    void CreateVariableGroup();
    void CreateButtons();
    void CreateRole2StrategyCells();
    void OpenControls();
    void setContentHeight(int height);

    Anchors m_anchors{QSize(DesignWidth, DesignHeight)};
};
