#pragma once

namespace orvalix {

// Change of the capacitance against the previous pass, in percent, signed.
float capacitance_change_percent(float Cap, float Cap1);

// Resonant frequency in hertz of the inductance Lfac * SecInd with the capacitance
// Cap; 0 when Cap is negative or zero.
float resonant_frequency(float Lfac, float SecInd, float Cap);

// The stop rule's step: a pass whose capacitance changed by less than this
// (percent, signed, compared in double with the float change) ends the run.
inline constexpr double kStopChangePercent = 0.0001;

// True when the change is too small (below kStopChangePercent) or negative to go on.
bool has_converged(float Erp);

} // namespace orvalix
