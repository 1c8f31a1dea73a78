#pragma once
// One payoff matrix of the printout: a framed grid with the opponent's
// strategies across, the player's own strategies down, and in each cell the
// formula as typed with its payoff in small type in the upper right corner.

#include "GameCore.h"

class QPainter;

// role 1 prints MatrixText1/MatrixValue1, any other role the second pair;
// role - 1 names the rows and otherRole - 1 the columns. The grid is
// centred on centreX with its top edge at top; roleLabel, when not empty,
// reads upward to the left of the body rows. Returns the y of the grid's
// bottom edge. A table smaller than the game throws.
int32_t PrintMatrix(QPainter& g, const GameCore& game, const QString& roleLabel, int32_t role,
                    int32_t otherRole, int32_t centreX, int32_t top);
