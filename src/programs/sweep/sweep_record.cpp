#include "programs/sweep/sweep_record.h"

#include "study/target_search.h"

#include <sstream>

namespace orvalix {

std::string sweep_record(const std::vector<Variation>& variations,
                         const std::optional<std::string>& target) {
    return (target ? "--target-frequency " + *target + " " : std::string()) +
           variations_text(variations) + "\n";
}

RecordedSweep read_sweep_record(const std::string& text) {
    RecordedSweep recorded;
    recorded.line = text.substr(0, text.find('\n'));
    std::istringstream words(recorded.line);
    std::vector<Variation> variations;
    bool search = false;
    bool readable = true;
    std::string option;
    for (std::string word; words >> word; option = word) {
        if (option == "--target-frequency") {
            search = true;
        } else if (option == "--vary" && word.rfind("--", 0) != 0) {
            Variation variation;
            if (parse_variation(word, variation)) {
                readable = false;
                if (word.find('=') != std::string::npos) {
                    recorded.names.push_back(word.substr(0, word.find('=')));
                }
                continue;
            }
            recorded.names.emplace_back(variation.question.name);
            variations.push_back(std::move(variation));
        }
    }
    if (!readable || variations.empty() || variations.size() > 2) {
        return recorded;
    }
    if (search) {
        if (variations.size() != 1 || !variations[0].step) {
            return recorded;
        }
        // A lattice of STEP depends on the variation alone.
        const std::optional<SearchLattice> lattice = search_lattice(variations[0], BaseDesign{});
        if (!lattice) {
            return recorded;
        }
        std::vector<Variant> variants;
        for (const std::string& value : lattice->values) {
            variants.push_back(named_variant(variations, {value}));
        }
        recorded.variants = std::move(variants);
        return recorded;
    }
    for (const Variation& variation : variations) {
        if (!variation.step) {
            return recorded;
        }
    }
    recorded.variants = named_grid(variations);
    return recorded;
}

} // namespace orvalix
