// Compares the model's frequency tables, byte for byte, with the plain
// recurrence of the dynamics computed on its own, over the fixed games and
// many random ones (tests/model/DynamicsSweep.cpp); ctest runs a short
// sweep, this one as many games as asked.
//
// Usage: sweep_dynamics [random games] [seed]   (default 10000 and 1)
// The random games counted are those that store a subnormal frequency.
// Exits with 1 when any stored value differs.

#include "DynamicsSweep.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long wanted = argc > 1 ? std::atol(argv[1]) : 10000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const SweepTally tally = sweepDynamics(wanted, seed, stdout);
    printSweepTally(tally, stdout);
    return tally.mismatches == 0 ? 0 : 1;
}
