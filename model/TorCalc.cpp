#include "TorCalc.h"

TorCalc::TorCalc() : m_variable(&m_ownVariable), m_variableVal(&m_ownVariableVal) {}

void TorCalc::bind(const Array<QString>& variable, const Array<double>& variableVal)
{
    m_variable = &variable;
    m_variableVal = &variableVal;
}

double TorCalc::Calculate(const QString&) { return m_result; }
QString TorCalc::FixMath(const QString& formula) { return formula; }
QString TorCalc::DimStatements() const { return {}; }
double TorCalc::fct(int32_t) { return 0.0; }
double TorCalc::gnd() { return 0.0; }
