#pragma once

namespace orvalix {

// Console texts that more than one stage prints, or that tests look for.

// The program's version line and the blank line after it: the banner on the
// console and the first two lines of the run log.
inline constexpr const char* kVersionLines = " ORVALIX  V6.20C  Sept. 22, 2005 \n  \n";

inline constexpr const char* kPassTableHeader =
    " Pass     Ccalc (pF)          Change            Fcalc (Hz)\n";

inline constexpr const char* kCalculationsUnderWay = " Calculations are now under way!\n\n";
inline constexpr const char* kTypeControlC = " Type CONTROL-C to stop.\n\n";

inline constexpr const char* kFinalPrompt = " type any key and press return ?\n";

// The answers ran out before the confirmation.
inline constexpr const char* kInputEnded = " The input ended before the design was complete.\n";

// An answers file saved as UTF-16, which the dialogue cannot read.
inline constexpr const char* kAnswersUtf16 =
    " The answers in input.txt are UTF-16 text; save the file as plain text (UTF-8 or ANSI)"
    " and run again.\n";

// A restart while reading the answers file would read the same answers forever.
inline constexpr const char* kAnswersRepeat = " The answers in input.txt lead back to the first "
                                              "question; correct the file and run again.\n";

// A pass gave a capacitance, change or frequency that is not a finite number.
inline constexpr const char* kNotFinite =
    " ERROR! - The calculation gave a number that is not finite; no result can be given.\n";

// An allocation of the calculation failed although the memory check let it start.
inline constexpr const char* kOutOfMemory =
    " ERROR! - There is not enough memory to calculate this design; use a smaller array "
    "size.\n";

} // namespace orvalix
