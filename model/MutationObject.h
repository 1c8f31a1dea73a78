#pragma once
// The game's single mutation: at generation Gen one strategy of one role is
// introduced or removed, and the run of the dynamics is split there.

#include <QString>
#include <cstdint>

class MutationObject {
public:
    bool Use = false;
    int32_t Gen = 0;      // -1 when none is set
    int32_t Strategy = 0; // from 0
    int32_t Role = 0;     // 0 = role 1 or the one population, 1 = role 2
    double NewFreq = 0.0; // only its sign matters to the dynamics
    QString Info;         // "Hawk introduced at generation 120"
};
