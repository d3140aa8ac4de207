#include "dialogue/design_summary.h"

#include "base/coil_design.h"
#include "dialogue/answer_reader.h"
#include "dialogue/design_listing.h"
#include "dialogue/terminal_placement.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvalix {

Confirmation confirm_design(const CoilDesign& d, const std::vector<std::string>& problems,
                            DialogueIo io) {
    io.out << design_listing(d, ListingStyle::ConsoleSummary);
    if (d.Ceil < d.Wall) {
        io.out << " WARNING! - Walls are further than the ceiling height.\n";
    }
    if (0.25 * d.Ceil > d.SecL) {
        io.out << " WARNING! - Coil is less than 1/4 of the room height.\n";
    }
    if (d.PriH > d.SecB) {
        io.out << " WARNING! - Primary height is greater than secondary base height.\n";
    }
    for (const std::string& warning : terminal_placement_warnings(d)) {
        io.out << " WARNING! - " << warning << "\n";
    }
    for (const std::string& problem : problems) {
        io.out << " ERROR! - " << problem << "\n";
    }
    if (!problems.empty()) {
        return Confirmation::Unfit;
    }
    io.out << " Is this correct (y=1/n=0) ?\n";
    io.out.flush();
    AnswerBuffer buffer;
    if (!read_answer(io.in, buffer)) {
        return Confirmation::InputEnded;
    }
    const std::optional<float> answer = parse_float_answer(buffer);
    return answer && *answer != 0 ? Confirmation::Confirmed : Confirmation::Refused;
}

} // namespace orvalix
