#pragma once
// The generations of the replicator dynamics: the plain double arithmetic in
// the order the dynamics are written, to the last bit, subnormal values
// included, and quick where strategies die out. GameCore's Calculate
// operations prepare a run and call these.

#include "Array.h"

#include <cstdint>

namespace dynamics {

// What a run needs of the game besides its frequencies.
struct Game {
    int n = 0;                                 // strategies of each role
    const Array2D<double>* payoffs1 = nullptr; // A(i, j), at least n x n
    const Array2D<double>* payoffs2 = nullptr; // the second role's; two roles only
    double baseline = 0;
    double relatedness = 0; // 0 where it is switched off
    bool limit = false;     // the minimum frequency is used
    double minFrequency = 0;
    int32_t genPerPoint = 1;
};

// Generations startGen + 1 to endGen of one population from p (n entries,
// changed in place); every genPerPoint-th is stored as its row of frequency.
void symmetricGenerations(const Game& game, double* p, int32_t startGen, int32_t endGen,
                          Array2D<double>& frequency);

// The same for two roles from p1 and p2.
void asymmetricGenerations(const Game& game, double* p1, double* p2, int32_t startGen, int32_t endGen,
                           Array2D<double>& frequency1, Array2D<double>& frequency2);

// Every entry of v (c entries), from the last down, to a multiple of unit:
// below the threshold 1/c downwards, otherwise (NaN included) upwards.
void granulate(double* v, int c, double unit);

} // namespace dynamics
