#pragma once

#include <atomic>
#include <cstdint>

namespace orvalix {

struct CoilDesign;
struct FieldGrid;
struct GridLayout;
class RelaxationWorkspace;

// Sweeps of the relaxation per pass.
inline constexpr std::int32_t kSweepsPerPass = 1000;

// The capacitance, farads, the first pass is compared with (see run_passes).
inline constexpr float kFirstPassReference = 1e-15f;

// Where the pass loop stands after a pass.
enum class PassLoopEnd {
    Continuing, // another pass follows
    Converged,  // the capacitance grew by less than the stop threshold (or not at all)
    Falling,    // the capacitance fell against the previous pass, which also stops
    NotFinite,  // the capacitance, change or frequency is not a finite number
    Stopped,    // the caller asked the loop to stop; this pass is whole and the last
};

// True for the two ends of the stop test, the loop's normal ends.
constexpr bool stopped_by_test(PassLoopEnd end) {
    return end == PassLoopEnd::Converged || end == PassLoopEnd::Falling;
}

// The result of one pass.
struct PassResult {
    std::int32_t count = 0; // sweeps done so far
    float Cap = 0;          // capacitance, farads
    float Erp = 0;          // change against the previous pass, percent
    float Fo = 0;           // resonant frequency, hertz
    PassLoopEnd end = PassLoopEnd::Continuing;
};

// Receives the result of every pass as soon as it is measured.
class PassObserver {
  public:
    virtual ~PassObserver() = default;
    // The grid holds the pass's relaxed potentials.  Called once per pass with a
    // finite result; its `end` says whether it is the last.
    virtual void pass_completed(const PassResult& pass, const FieldGrid& grid) = 0;
};

// Runs passes of kSweepsPerPass sweeps over a painted grid, each relaxed, measured
// and handed to the observer, until the stop test ends the loop or a pass gives a
// number that is not finite (that pass is not handed over).  The layout gives the
// room, the measuring circle and Lfac, the answers the unit, the top voltage and
// the entered inductance; `thread_budget` is the relaxation's (relaxation.h).
// Returns the last pass's result.
//
// The first pass is compared with the placeholder kFirstPassReference, not with a
// measured capacitance: its change is reported, but it ends the loop only when it
// measured nothing (a capacitance of 0 or below).  On a very large grid the first
// thousand sweeps may leave the capacitance below 1e-15 F, and the negative change
// against the placeholder is no sign of convergence.
//
// `stop`, when given, is read after each pass: once it is true, a pass that the
// stop test would not end ends the loop as Stopped (handed to the observer as the
// last), so a caller on another thread ends a run between two passes.
PassResult run_passes(const CoilDesign& answers, const GridLayout& layout, FieldGrid& grid,
                      RelaxationWorkspace& workspace, int thread_budget, PassObserver& observer,
                      const std::atomic<bool>* stop = nullptr);

} // namespace orvalix
