#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

// The part of a design that a problem lies in, for a drawing to mark.
enum class DesignPart {
    Answer,     // an answer beyond the float range
    Room,       // the room against the grid
    Memory,     // the grid against the free memory
    TopVoltage, // the potentials painted
    Primary,
    StrikeRail,
    Winding, // the secondary winding
    FirstTerminal,
    SecondTerminal,
    MeasuringCircle,
};

// The part's name as data: "primary", "strike rail", "secondary winding",
// "terminal 1", "terminal 2", "measuring circle", "room", "memory", "top voltage",
// "answer".
const char* design_part_name(DesignPart part);

// One reason why a design cannot be calculated: its part and its sentence.
struct DesignProblem {
    DesignPart part;
    std::string message;
};

// Bytes a calculation needs for a room of wall x ceil whole cells.
using MemoryNeed = std::function<std::uint64_t(std::int32_t wall, std::int32_t ceil)>;

// Why a design, as entered, cannot be calculated: one sentence per reason, empty
// when it can.  An answer that holds an infinite value (a number beyond the float
// range) is named, and nothing further is checked.  The design is laid onto the
// grid exactly as the run does it (lay_onto_grid); every cell that painting or
// measuring would touch must lie inside the grid, every potential painted must be
// a finite 32-bit float, and the memory the calculation needs (`need`, by default
// the grid alone) must fit into `available_bytes`.
std::vector<DesignProblem> find_design_problems(const CoilDesign& design,
                                                std::uint64_t available_bytes,
                                                const MemoryNeed& need = {});

// The sentences of `problems`, in their order.
std::vector<std::string> problem_messages(const std::vector<DesignProblem>& problems);

} // namespace orvalix
