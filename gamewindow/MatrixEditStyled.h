#pragma once
// One payoff cell: a one-line styled editor that keeps the formula in its
// stored form (`Value`, with "é" for Euler's number) and applies every edit
// to that form itself. The display is always rebuilt from `Value`, so the
// text area never edits anything on its own.

#include "Commands.h"

#include <QColor>
#include <QTextEdit>

class QMimeData;

class MatrixEditStyled : public QTextEdit, public CommandTarget {
    Q_OBJECT
public:
    explicit MatrixEditStyled(QWidget* parent = nullptr);
    ~MatrixEditStyled() override;

    // The formula in stored form. The owner that assigns it directly must
    // follow with SetFormula (or call SetFormula alone).
    QString Value;

    void SetLocationInfo(int role, int row, int column);
    int cellRole() const { return role; }
    int cellRow() const { return row; }
    int cellColumn() const { return column; }

    // The fill: Value = formula, then the text-change handling, which
    // restyles the cell and raises ValueChange even when nothing changed.
    void SetFormula(const QString& formula);

    // Rebuilds the styled display from Value.
    void FormatPayoff();

    // The cell's background: white, or pale red while its formula fails;
    // the formula is black on it under every palette.
    QColor tint() const;
    void setTint(const QColor& color);

    // The shown character that stands for a stored one: "e" for "é", and
    // one visible mark for a line break or other control character, so
    // positions in the display are positions in Value.
    static QString displayText(const QString& value);

signals:
    void ValueChange(int role, int row, int column, const QString& text);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void selection(int& start, int& length) const;
    // Replaces [start, start + length) of Value, puts the caret at caret and
    // runs the text-change handling when Value changed.
    void replaceRange(int start, int length, const QString& text, int caret);
    void textChangeHandling();
    void onTextChanged();
    void setInsertItemsEnabled(bool enabled);
    void centreVertically();

    bool menuInsert(const QString& text);
    bool menuCopy();
    bool menuCut();
    bool menuPaste();
    bool menuClear();
    bool menuSelectAll();

    int SelStartSaved = 0;
    int row = 0;
    int column = 0;
    int role = 0;
    bool m_rebuilding = false;
};
