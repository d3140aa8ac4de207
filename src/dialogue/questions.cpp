#include "dialogue/questions.h"

#include <limits>
#include <string>

namespace orvalix {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr AnswerBounds kNotNegative{0, false, kUnbounded};
constexpr AnswerBounds kPositive{0, true, kUnbounded};

} // namespace

const std::vector<QuestionName>& question_names() {
    static const std::vector<QuestionName> kNames = {
        {1,
         "array-size",
         "array size (the room spans about its square in cells)",
         false,
         {100, false, 100000}},
        {2,
         "units",
         "units: 1 = mm, 2 = cm, 3 = inches, 4 = feet, 5 = meters",
         false,
         {1, false, 5}},
        {3, "coil-kind", "1 = bare secondary, 2 = terminated", false, {1, false, 2}},
        {4, "ceiling", "ceiling height", true, kPositive},
        {5, "wall", "distance from the coil's axis to the walls", true, kPositive},
        {6, "primary-height", "height of the primary's inner turn", true, kNotNegative},
        {7, "primary-inner-diameter", "inner diameter of the primary", true, kNotNegative},
        {8, "primary-outer-diameter", "outer diameter of the primary", true, kNotNegative},
        {9, "primary-outer-height", "height of the primary's outer turn", true, kNotNegative},
        {10, "strike-rail-height", "height of the strike rail (0 if none)", true, kNotNegative},
        {11, "strike-rail-diameter", "diameter of the strike rail loop (0 if none)", true,
         kNotNegative},
        {12, "secondary-base", "height of the secondary's first winding", true, kNotNegative},
        {13, "secondary-diameter", "diameter of the secondary", true, kNotNegative},
        {14, "secondary-length", "winding length of the secondary", true, kNotNegative},
        {15, "turns", "turns on the secondary", false, kNotNegative},
        {16, "wire-gauge", "wire gauge (AWG) of the secondary", false, kNotNegative},
        {17, "inductance", "inductance of the secondary in millihenries", false, kPositive},
        {18, "terminal-height", "height of the first terminal's centre (0 = top of the winding)",
         true, kNotNegative},
        {19, "terminal-diameter", "diameter of the first terminal (sphere, or toroid cord)", true,
         kNotNegative},
        {20, "toroid-diameter", "centre-to-centre diameter of the first toroid (0 = sphere)", true,
         kNotNegative},
        {21, "terminal2-height", "height of the second terminal's centre", true, kNotNegative},
        {22, "terminal2-diameter", "diameter of the second terminal (sphere, or toroid cord)", true,
         kNotNegative},
        {23, "toroid2-diameter", "centre-to-centre diameter of the second toroid (0 = sphere)",
         true, kNotNegative},
        {24, "top-voltage", "top voltage (1 for the default)", false, {1, false, kUnbounded}},
    };
    return kNames;
}

std::optional<QuestionName> find_question(std::string_view text) {
    for (const QuestionName& question : question_names()) {
        if (text == question.name || text == std::to_string(question.number)) {
            return question;
        }
    }
    return std::nullopt;
}

const QuestionName& question(int number) {
    return question_names().at(static_cast<std::size_t>(number - 1));
}

} // namespace orvalix
