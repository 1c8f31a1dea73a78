#include "GameCore.h"

GameCore::GameCore() { PayoffCalculator.bind(Variable, VariableVal); }
GameCore::~GameCore() = default;
void GameCore::SetGameType(int32_t, int32_t, bool) {}
void GameCore::SetDefaults() {}
void GameCore::UpdateVariableValue(int32_t, double) {}
void GameCore::UpdateAll() {}
void GameCore::CalculateMatrices(const QString&) {}
void GameCore::CalculateSymmetric(int32_t) {}
void GameCore::CalculateAsymmetric(int32_t) {}
void GameCore::CalculateSymmetricGenerations(Array<double>&, int32_t, int32_t) {}
void GameCore::CalculateAsymmetricGenerations(Array<double>&, Array<double>&, int32_t, int32_t) {}
void GameCore::CalculateGranulation(Array<double>&, double) {}
QList<MutationMenuItem> GameCore::MutationMenuBuild(int32_t) { return {}; }
void GameCore::MutationHandle(const QString&) {}
void GameCore::PlotUpdate(const QString&, int32_t) {}
void GameCore::SetDirtyFlag(bool) {}
bool GameCore::GameFileWriteable() const { return true; }
QString GameCore::MakeStrategyLabel(int32_t, int32_t, bool) const { return {}; }
QString GameCore::MakeRoleLabel(int32_t) const { return {}; }
void GameCore::DisplayRoleNames() {}
