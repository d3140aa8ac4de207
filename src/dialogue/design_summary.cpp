#include "dialogue/design_summary.h"

#include "base/coil_design.h"
#include "dialogue/answer_reader.h"
#include "dialogue/design_listing.h"
#include "dialogue/terminal_placement.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvalix {

std::vector<std::string> design_warnings(const CoilDesign& d) {
    std::vector<std::string> warnings;
    if (d.Ceil < d.Wall) {
        warnings.emplace_back("Walls are further than the ceiling height.");
    }
    if (0.25 * d.Ceil > d.SecL) {
        warnings.emplace_back("Coil is less than 1/4 of the room height.");
    }
    if (d.PriH > d.SecB) {
        warnings.emplace_back("Primary height is greater than secondary base height.");
    }
    for (std::string& warning : terminal_placement_warnings(d)) {
        warnings.push_back(std::move(warning));
    }
    return warnings;
}

Confirmation confirm_design(const CoilDesign& d, const std::vector<std::string>& warnings,
                            const std::vector<std::string>& problems, DialogueIo io) {
    io.out << design_listing(d, ListingStyle::ConsoleSummary);
    for (const std::string& warning : warnings) {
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
