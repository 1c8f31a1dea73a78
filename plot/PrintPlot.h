#pragma once
// The plot of the one-page printout, drawn into a picture of its own: the
// first points of the frequency tables at 2 pixels each, stacked areas or
// curves, one or two panels, a frame with outward ticks and a star at the
// mutation's generation. No labels and no crash warning: the page draws the
// labels around the picture.
//
// The picture's size is the painter's device size. Nothing is caught here:
// a table with fewer rows than points, or a colour number outside the
// table, throws and the printout reports it.

#include "GameCore.h"

class QPainter;

// One population from Frequency1.
void PrintPlotSymm(QPainter& g, const GameCore& game, int points, int margin, bool inColor);
// Role 1 in the upper panel, role 2 in the lower one.
void PrintPlotAsymm(QPainter& g, const GameCore& game, int points, int margin, bool inColor);
// The frame and the ticks; the tick layout follows RoleCount.
void PrintPlotAxes(QPainter& g, const GameCore& game, int margin);
