#pragma once
// Holds the model's frequency tables, byte for byte, against the plain
// recurrence of the dynamics computed here on its own: every sum in index
// order from 0.0, every product and quotient in the order written, in plain
// doubles. The full sweep (bench/sweep_dynamics) and its short run under
// ctest (tst_dynamicssweep) share it.

#include <cstdint>
#include <cstdio>

struct SweepTally {
    long cyclicGames = 0;   // rock-paper-scissors from a grid of proportions
    long cyclicThrough = 0; // of them, with subnormal frequencies
    long fixedGames = 0;    // the grid and the other fixed games
    long randomGames = 0;
    long randomThrough = 0;
    long games = 0;
    long generations = 0;
    long values = 0;
    long subnormalValues = 0;
    long mismatches = 0;
};

// The fixed games, then random games drawn from seed until wanted of them
// stored a subnormal frequency. The first mismatches are written to log.
SweepTally sweepDynamics(long wanted, uint64_t seed, std::FILE* log);

void printSweepTally(const SweepTally& tally, std::FILE* out);
