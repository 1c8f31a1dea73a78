/*
 * Builds and lays out one game's payoff matrices inside a single group widget. Each role gets an
 * n×n grid of formula cells, a small grey value label over each cell's top-right corner, and row
 * and column strategy heads; with two roles there are also two role captions.
 * MatrixInterfaceCreate deletes and rebuilds these elements from the game's StrategyCount and
 * RoleCount, and it must run before MatrixInterfaceArrange, which sizes and places them, and
 * MatrixInterfaceConfigure, which names, colours and fills them, because both look up every slot.
 * Each cell's ValueChange returns to MatrixEdit_ValueChange, which writes the formula back into
 * the game's arrays, evaluates it and tints the cell.
 */
#include "PayoffGrid.h"

#include "ControlLook.h"
#include "GameCore.h"
#include "Globals.h"
#include "MatrixEditStyled.h"
#include "Numbers.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace {

// Design places of the templates inside the group, which lies at 18, 408 of
// the content area: new elements start there, hidden, until arranged.
const QRect kRowHeadPlace(23 - 18, 493 - 408, 200, 22);
const QRect kColumnHeadPlace(250 - 18, 459 - 408, 200, 22);
const QRect kMatrixEditPlace(235 - 18, 492 - 408, 200, 22);
const QRect kPayoffDisplayPlace(396 - 18, 491 - 408, 37, 17);
// Captions over the first and second role's matrices, indexed by role.
const QRect kRoleHeadPlace[2] = {QRect(156 - 18, 433 - 408, 200, 22), QRect(353 - 18, 433 - 408, 200, 22)};

constexpr int kValueLabelSize = 9;
constexpr int kValueLabelWidth = 37;
constexpr int kValueLabelHeight = 17;

// Every label starts hidden at its template place until MatrixInterfaceArrange moves and shows it.
template <class Label = QLabel>
Label* plainLabel(QWidget* parent, Qt::Alignment alignment, int pixelSize, const QRect& place)
{
    // Names come from documents: never read as markup.
    auto* label = new Label(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    setPixelSize(label, pixelSize);
    label->setGeometry(place);
    label->hide();
    return label;
}

// Each slot is nulled after deletion, so no slot keeps a pointer to a deleted widget.
template <class T>
void deleteAll(Array2D<T*>& a)
{
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.columns(); ++j) {
            delete a.at(i, j);
            a.at(i, j) = nullptr;
        }
}

template <class T>
void deleteAll(Array<T*>& a)
{
    for (T*& p : a) {
        delete p;
        p = nullptr;
    }
}

} // namespace

PayoffGrid::PayoffGrid(GameCore& game, QWidget* group, QObject* parent)
    : QObject(parent), m_game(game), m_group(checkedPtr(group))
{
    // Creates RoleHead[1] before RoleHead[0]. The captions live as long as the grid;
    // clearRunTimeElements never deletes them.
    for (int k : {1, 0}) {
        QLabel* head = plainLabel(m_group, Qt::AlignHCenter | Qt::AlignVCenter, 12, kRoleHeadPlace[k]);
        setPixelSize(head, 12, true);
        RoleHead[size_t(k)] = head;
    }
    // By default, widths are measured in the group's font at the given pixel size. setMeasurer can
    // replace this, and labelColumnWidth reads widths only through m_measure.
    m_measure = [this](const QString& text, int pixelSize) {
        QFont f = m_group->font();
        f.setPixelSize(pixelSize);
        return QFontMetricsF(f).horizontalAdvance(text);
    };
}

PayoffGrid::~PayoffGrid() = default;

void PayoffGrid::setMeasurer(Measurer measurer) { m_measure = std::move(measurer); }

const QColor& PayoffGrid::failTint()
{
    // Pale red background for a cell whose formula failed to evaluate.
    static const QColor tint(0xFF, 0xDD, 0xDD);
    return tint;
}

NameLabel* PayoffGrid::newRowHead()
{
    return plainLabel<NameLabel>(m_group, Qt::AlignRight | Qt::AlignVCenter, 12, kRowHeadPlace);
}

NameLabel* PayoffGrid::newColumnHead()
{
    return plainLabel<NameLabel>(m_group, Qt::AlignHCenter | Qt::AlignVCenter, 12, kColumnHeadPlace);
}

MatrixEditStyled* PayoffGrid::newMatrixEdit()
{
    auto* cell = new MatrixEditStyled(m_group);
    setPixelSize(cell, 12);
    cell->setGeometry(kMatrixEditPlace);
    cell->hide();
    // The connection uses this grid as its context, so it goes away when either the grid or the
    // cell is destroyed.
    connect(cell, &MatrixEditStyled::ValueChange, this,
            [this, cell](int role, int row, int column, const QString& text) {
                guardUnhandled([&] { MatrixEdit_ValueChange(cell, role, row, column, text); });
            });
    return cell;
}

QLabel* PayoffGrid::newPayoffDisplay()
{
    QLabel* label =
        plainLabel(m_group, Qt::AlignRight | Qt::AlignVCenter, kValueLabelSize, kPayoffDisplayPlace);
    setTextColor(label, QColor(136, 136, 136));
    // Shows "0" until MatrixInterfaceUpdatePayoff or a ValueChange writes the cell's value.
    label->setText(QStringLiteral("0"));
    // It lies over its cell: clicks go through to the cell.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void PayoffGrid::clearRunTimeElements()
{
    // Cells go first, so none can report a change for a table that is gone.
    deleteAll(MatrixEdit1);
    deleteAll(MatrixEdit2);
    deleteAll(MatrixDisplay1);
    deleteAll(MatrixDisplay2);
    deleteAll(MatrixStrategyHeadRow1);
    deleteAll(MatrixStrategyHeadRow2);
    deleteAll(MatrixStrategyHeadCol1);
    deleteAll(MatrixStrategyHeadCol2);
}

void PayoffGrid::MatrixInterfaceCreate()
{
    clearRunTimeElements();
    const int n = m_game.StrategyCount;
    const int roles = m_game.RoleCount;

    // With one role, the second set of arrays is still resized to n but never filled. Every later
    // step reaches those slots only when RoleCount > 1.
    MatrixEdit1.resize(n, n);
    MatrixEdit2.resize(n, n);
    MatrixDisplay1.resize(n, n);
    MatrixDisplay2.resize(n, n);
    MatrixStrategyHeadRow1.resize(n);
    MatrixStrategyHeadRow2.resize(n);
    MatrixStrategyHeadCol1.resize(n);
    MatrixStrategyHeadCol2.resize(n);

    for (int i = 0; i < n; ++i) {
        // Row and column heads of the same role show the same label; which role labels a matrix's
        // columns is decided in placeMatrices.
        const QString label1 = m_game.MakeStrategyLabel(0, i, false);
        MatrixStrategyHeadRow1.at(i) = newRowHead();
        MatrixStrategyHeadRow1.at(i)->setText(label1);
        MatrixStrategyHeadCol1.at(i) = newColumnHead();
        MatrixStrategyHeadCol1.at(i)->setText(label1);
        if (roles > 1) {
            const QString label2 = m_game.MakeStrategyLabel(1, i, false);
            MatrixStrategyHeadRow2.at(i) = newRowHead();
            MatrixStrategyHeadRow2.at(i)->setText(label2);
            MatrixStrategyHeadCol2.at(i) = newColumnHead();
            MatrixStrategyHeadCol2.at(i)->setText(label2);
        }
    }

    auto buildGrid = [&](int role, Array2D<MatrixEditStyled*>& cells, Array2D<QLabel*>& displays) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                MatrixEditStyled* cell = newMatrixEdit();
                cell->SetLocationInfo(role, i, j);
                cells.at(i, j) = cell;
                QLabel* display = newPayoffDisplay();
                displays.at(i, j) = display;
                cell->show();
                display->show();
            }
    };
    buildGrid(0, MatrixEdit1, MatrixDisplay1);
    if (roles > 1)
        buildGrid(1, MatrixEdit2, MatrixDisplay2);

    MatrixInterfaceHelpTags();
}

int PayoffGrid::labelColumnWidth(int pixelSize) const
{
    // The result is at least 20 px, otherwise the widest strategy label plus 2 px. For example, a
    // widest label of 61.4 px gives toInt32(61.4) + 2, which is 63 if toInt32 rounds to nearest.
    int width = 20;
    for (int i = 0; i < m_game.StrategyCount; ++i) {
        width = std::max(width, toInt32(m_measure(m_game.MakeStrategyLabel(0, i, false), pixelSize)) + 2);
        if (m_game.RoleCount > 1)
            width = std::max(width, toInt32(m_measure(m_game.MakeStrategyLabel(1, i, false), pixelSize)) + 2);
    }
    return width;
}

void PayoffGrid::MatrixInterfaceArrange()
{
    // The metrics are kept in m_metrics, and the matrices and captions are placed from that same
    // set.
    m_metrics = fittedMetrics();
    placeMatrices(m_metrics);
    placeRoleHeads(m_metrics);
}

// The label column, cell and row sizes and font that fit the group, and
// where the first matrix starts.
PayoffGrid::Metrics PayoffGrid::fittedMetrics() const
{
    const int roles = m_game.RoleCount;
    const int n = m_game.StrategyCount;
    const int groupWidth = m_group->width();
    const int groupHeight = m_group->height();

    int c = 300;
    int h = 22;
    int font = 12;

    // The label column is measured in the 12-px font and capped at 210 px.
    int L = std::min(210, labelColumnWidth(12));
    // Two roles share the width half and half.
    const int W = roles > 1 ? toInt32(groupWidth / 2.0) : groupWidth;
    // Margins of 8 px before the label column, 2 px after it and 4 px at the end, plus each cell
    // and its 2-px gap. Example: one role, n = 2, L = 80 and W = 564 give 98 + 2c, so the loop
    // below stops at c = 233.
    auto totalWidth = [&] { return 8 + L + 2 + n * (c + 2) + 4; };

    while (totalWidth() > W)
        --c;
    // The height counts a 36-px top, an optional caption row, the header row, n cell rows with
    // 2-px gaps and a 5-px bottom. Example: one role, n = 2 and h = 22 need 36 + 22 + 48 + 5 = 111
    // px.
    while ((roles - 1) * (h + 2) + 36 + h + n * (h + 2) + 5 > groupHeight)
        --h;

    // Only three font steps exist: 10/19, 11/20 and 12/22 px. Once a band is chosen, h is set to
    // that band's row height whatever the loop above reached.
    if (h < 20 || c < 100) {
        font = 10;
        h = 19;
    } else if (h < 22 || c < 150) {
        font = 11;
        h = 20;
    } else {
        font = 12;
        h = 22;
    }

    if (font < 12) {
        // Measured again in the smaller font, the label column may take 0.7
        // of the cells as they widen into the room it leaves: 0.7 of the
        // cells narrowed for the 12-point column would cut "Strategy 1" in a
        // two-role 3x3 game.
        const int narrowed = c;
        auto widen = [&] {
            c = narrowed;
            // c is widened until the total reaches W. It grows n px per step, so the total can
            // pass W by up to n − 1 px.
            while (totalWidth() < W)
                ++c;
        };
        L = labelColumnWidth(font);
        widen();
        while (L > toInt32(0.7 * c)) {
            --L;
            widen();
        }
    }

    int x = 8;
    // Example: roles = 2, n = 3, h = 22 gives 36 + 24 − 0 = 60. roles = 1, n = 2 gives 36 −
    // 12·(−2) = 60. roles = 2, n = 6 gives 36 + 24 − 36 + 8 = 32.
    int y = 36 + (roles - 1) * (h + 2) - 12 * (roles + n - 5);
    if (n > 4)
        y += 4 * (n - 4);
    return {L, c, h, font, x, y};
}

// Each role's heads, cells and payoff displays; a second role's matrix
// stands in the right half of the group.
void PayoffGrid::placeMatrices(const Metrics& m)
{
    const int roles = m_game.RoleCount;
    const int n = m_game.StrategyCount;
    const int L = m.labelWidth;
    const int c = m.cellWidth;
    const int h = m.rowHeight;
    const int font = m.fontSize;
    int x = m.originX;
    const int y = m.originY;

    const int halfGroup = toInt32(m_group->width() / 2.0);
    for (int g = 1; g <= std::min(roles, 2); ++g) {
        Array<NameLabel*>& rowHeads = g == 1 ? MatrixStrategyHeadRow1 : MatrixStrategyHeadRow2;
        // Columns show the other role's strategies: the first matrix takes role 2's column heads
        // and the second takes role 1's. With one role, both rows and columns use role 1's heads.
        Array<NameLabel*>& columnHeads =
            g == 2 ? MatrixStrategyHeadCol1 : (roles > 1 ? MatrixStrategyHeadCol2 : MatrixStrategyHeadCol1);
        Array2D<MatrixEditStyled*>& cells = g == 1 ? MatrixEdit1 : MatrixEdit2;
        Array2D<QLabel*>& displays = g == 1 ? MatrixDisplay1 : MatrixDisplay2;

        for (int i = 0; i < n; ++i) {
            NameLabel* rowHead = checkedPtr(rowHeads.at(i));
            // Row i sits one row below the header, at y + (i + 1)(h + 2). The heads are shifted 2
            // px left of the matrix origin.
            rowHead->setGeometry(x - 2, y + (i + 1) * (h + 2), L, h);
            setPixelSize(rowHead, font);
            rowHead->show();
            NameLabel* columnHead = checkedPtr(columnHeads.at(i));
            columnHead->setGeometry(x + L + 2 + i * (c + 2), y + 2, c, h);
            setPixelSize(columnHead, font);
            columnHead->show();
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                MatrixEditStyled* cell = checkedPtr(cells.at(i, j));
                cell->setGeometry(x + L + 2 + j * (c + 2), y + (i + 1) * (h + 2), c, h);
                setPixelSize(cell, font);
                cell->show();
                QLabel* display = checkedPtr(displays.at(i, j));
                // The value label sits 2 px inside the cell's right edge and 1 px above its top.
                display->setGeometry(cell->x() + cell->width() - kValueLabelWidth - 2, cell->y() - 1,
                                     kValueLabelWidth, kValueLabelHeight);
                setPixelSize(display, kValueLabelSize);
                display->show();
            }
        // The second matrix starts half the group's width further right.
        x += halfGroup;
    }
}

// The role captions above the two matrices; one role has none.
void PayoffGrid::placeRoleHeads(const Metrics& m)
{
    const int roles = m_game.RoleCount;
    const int n = m_game.StrategyCount;
    const int h = m.rowHeight;
    const int font = m.fontSize;
    const int y = m.originY;
    if (roles < 2) {
        RoleHead[0]->hide();
        RoleHead[1]->hide();
        return;
    }
    for (int g = 1; g <= 2; ++g) {
        Array2D<MatrixEditStyled*>& cells = g == 1 ? MatrixEdit1 : MatrixEdit2;
        const QWidget* first = checkedPtr(cells.at(0, 0));
        const QWidget* last = checkedPtr(cells.at(0, n - 1));
        QLabel* caption = RoleHead[size_t(g - 1)];
        // The caption spans the first row of cells, from the left edge of the first cell to the
        // right edge of the last, one row (h + 2) above the origin.
        caption->setGeometry(first->x(), y - (roles - 1) * (h + 2), last->x() + last->width() - first->x(),
                             h);
        setPixelSize(caption, font, true);
        caption->show();
    }
}

void PayoffGrid::MatrixInterfaceConfigure()
{
    // Both captions get text even with one role; placeRoleHeads keeps them hidden in that case.
    RoleHead[0]->setText(m_game.MakeRoleLabel(0));
    RoleHead[1]->setText(m_game.MakeRoleLabel(1));

    for (int i = 0; i < m_game.StrategyCount; ++i) {
        const QString label1 = m_game.MakeStrategyLabel(0, i, false);
        const QColor colour1 = m_game.StrategyColor1.at(i);
        for (NameLabel* head : {MatrixStrategyHeadRow1.at(i), MatrixStrategyHeadCol1.at(i)}) {
            checkedPtr(head)->setText(label1);
            head->setNameColor(colour1);
        }
        if (m_game.RoleCount > 1) {
            const QString label2 = m_game.MakeStrategyLabel(1, i, false);
            const QColor colour2 = m_game.StrategyColor2.at(i);
            for (NameLabel* head : {MatrixStrategyHeadRow2.at(i), MatrixStrategyHeadCol2.at(i)}) {
                checkedPtr(head)->setText(label2);
                head->setNameColor(colour2);
            }
        }
    }

    // Texts are filled first; because each fill evaluates its cell, the value labels then show
    // current results.
    MatrixInterfaceFillText();
    MatrixInterfaceUpdatePayoff();
    MatrixInterfaceHelpTags();
}

void PayoffGrid::MatrixInterfaceFillText()
{
    // Each fill raises the cell's ValueChange, which evaluates and tints it.
    auto fill = [](const Array2D<QString>& texts, Array2D<MatrixEditStyled*>& cells) {
        // Loops over the game's text array, which must be no larger than the cell grid. Each fill
        // also replots the game and marks it dirty through MatrixEdit_ValueChange.
        for (int i = 0; i < texts.rows(); ++i)
            for (int j = 0; j < texts.columns(); ++j) {
                MatrixEditStyled* cell = checkedPtr(cells.at(i, j));
                // SetFormula runs the text-change handling even when Value is unchanged, so every
                // cell is restyled, evaluated and tinted.
                cell->Value = texts.at(i, j);
                cell->SetFormula(texts.at(i, j));
            }
    };
    fill(m_game.MatrixText1, MatrixEdit1);
    if (m_game.RoleCount > 1)
        fill(m_game.MatrixText2, MatrixEdit2);
}

void PayoffGrid::MatrixInterfaceUpdatePayoff()
{
    const int n = m_game.StrategyCount;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            checkedPtr(MatrixDisplay1.at(i, j))->setText(Globals::FormatVal(m_game.MatrixValue1.at(i, j)));
    if (m_game.RoleCount >= 2)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                checkedPtr(MatrixDisplay2.at(i, j))
                    ->setText(Globals::FormatVal(m_game.MatrixValue2.at(i, j)));
}

void PayoffGrid::setHelpTag(MatrixEditStyled* cell, const QString& rowLabel, const QString& columnLabel)
{
    // Example: labels "Up" and "Left" give "Payoff for Up against Left".
    const QString tag = Globals::MakeStr(QStringLiteral("Payoff for %1 against %2"), {rowLabel, columnLabel});
    // Tool tips guess at markup; names from a document must show as typed.
    checkedPtr(cell)->setToolTip(Qt::convertFromPlainText(tag, Qt::WhiteSpaceNormal));
}

void PayoffGrid::MatrixInterfaceHelpTags()
{
    const int n = m_game.StrategyCount;
    const bool twoRoles = m_game.RoleCount >= 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // In a two-role game, cell (i, j) of the first matrix is role 1's strategy i against
            // role 2's strategy j. The second matrix reverses the roles.
            if (!twoRoles) {
                setHelpTag(MatrixEdit1.at(i, j), m_game.MakeStrategyLabel(0, i, false),
                           m_game.MakeStrategyLabel(0, j, false));
            } else {
                setHelpTag(MatrixEdit1.at(i, j), m_game.MakeStrategyLabel(0, i, true),
                           m_game.MakeStrategyLabel(1, j, true));
                setHelpTag(MatrixEdit2.at(i, j), m_game.MakeStrategyLabel(1, i, true),
                           m_game.MakeStrategyLabel(0, j, true));
            }
        }
}

void PayoffGrid::MatrixEdit_ValueChange(MatrixEditStyled* cell, int role, int row, int column,
                                        const QString& text)
{
    checkedPtr(cell);
    // Any role above 0 goes to the second matrix.
    Array2D<QString>& texts = role > 0 ? m_game.MatrixText2 : m_game.MatrixText1;
    Array2D<double>& values = role > 0 ? m_game.MatrixValue2 : m_game.MatrixValue1;
    Array2D<QLabel*>& displays = role > 0 ? MatrixDisplay2 : MatrixDisplay1;

    texts.at(row, column) = text;
    TorCalc& calculator = m_game.PayoffCalculator;
    values.at(row, column) = calculator.Calculate(text);
    checkedPtr(displays.at(row, column))->setText(Globals::FormatVal(values.at(row, column)));
    // The tint is chosen by the calculator's Err from this evaluation: white on success, failTint
    // otherwise.
    cell->setTint(calculator.Err == 0 ? QColor(Qt::white) : failTint());
    cell->update();

    // After every cell change the game is replotted and marked as changed.
    m_game.PlotUpdate(QStringLiteral("*"), 0);
    m_game.SetDirtyFlag(true);
}
