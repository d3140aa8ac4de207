#pragma once

#include "field/design_feasibility.h"
#include "solver/pass_loop.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

// How a calculation runs, beside the design it calculates.
struct CalculationSettings {
    // Where the run log (output.txt) and the dumps are written; it must exist.
    std::filesystem::path directory = ".";
    // The node map (diag.csv) before the first pass and the potential and field
    // dumps (voutput.csv, soutput.csv) after every pass.  Without them only the run
    // log is written; dumps an earlier run left in the directory are removed
    // either way, so that every file there belongs to this calculation.
    bool dumps = true;
    // The most threads the relaxation uses (relaxation.h); 0: every CPU this
    // process may use.  The dumps are formatted on every CPU whatever the budget.
    int thread_budget = 0;
    // The start messages, the pass table's header and every pass line, as the
    // program prints them; null: nowhere.
    std::ostream* console = nullptr;
    // A line for each file that cannot be written, and at the end one naming the
    // files that are not complete; null: nowhere.
    std::ostream* errors = nullptr;
    // The program whose name begins each line on `errors`.
    std::string program = "orvalix";
    // When given, sees each pass after its line and (with dumps) its dumps are
    // written, with the pass's relaxed potentials; on the calculating thread.
    PassObserver* watcher = nullptr;
    // When given, another thread may set it to end the run after the pass under
    // way: the run log keeps whole pass lines, the dumps are those of that pass, and
    // the outcome's last pass ends as Stopped.
    const std::atomic<bool>* stop = nullptr;
};

// How a calculation ended.
struct CalculationOutcome {
    // The final pass: its `end` says how the loop ended (stopped_by_test, or
    // NotFinite, whose numbers were neither printed nor logged, or Stopped).
    PassResult last_pass;
    // Every file holds all that was written to it; otherwise `errors` has been told
    // which files are missing or stale.
    bool files_complete = true;
};

// The memory a calculation of a room of wall x ceil cells takes: the grid, the
// relaxation's working copy for the thread budget and, with dumps, the copy of the
// potentials they read and the dump writers' buffers.
std::uint64_t calculation_memory_bytes(std::int32_t wall, std::int32_t ceil, bool dumps,
                                       int thread_budget);

// The problems that keep the design from being calculated with these settings and
// the memory this process may use now (see find_design_problems).
std::vector<DesignProblem> find_calculation_problems(const CoilDesign& design,
                                                     const CalculationSettings& settings);

// The calculation of a confirmed design (a copy of it; the caller's is left as it
// is): laid onto the grid once (lay_onto_grid), the dumps of an earlier run
// removed, the run log's header from the answers, the start messages and the pass
// table's header, the grid allocated and painted from the layout, the node map, then passes until
// the stop test, each printed, logged and dumped.  Returns the final pass's result.  Throws
// std::bad_alloc when the memory runs out (find_calculation_problems checks it
// beforehand, but another process may take it since).
//
// Several calculations may run at once on threads of their own, each in a
// directory of its own; nothing in one is shared with another.
//
// A program that calculates outside run_program must, as orvalix's own main does:
// - call install_termination_cleanup() (platform/termination_cleanup.h) first in
//   main, before any thread starts.  CONTROL-C (and SIGTERM, SIGHUP, closing the
//   console) then removes the temporary files of dumps being replaced and the lock
//   files of every calculation of the process, and ends the process as the signal
//   does; each directory keeps the run log's header and whole pass lines and
//   complete dumps of some pass.  Without it CONTROL-C ends the process at once and
//   may leave a "*.part" temporary file or a lock file behind.  The calculation
//   itself returns at the stop test or when `stop` is set: the signal ends the process,
//   not the call.
// - keep two calculations out of one directory.  calculate() takes no lock: hold a
//   RunLock (platform/run_lock.h) on the directory for the call where another
//   process may calculate there too, as run_program does.  Two locks of one process
//   on one directory do not exclude each other, and run_lock_holder() must not be
//   asked about a directory this process has locked.
CalculationOutcome calculate(const CoilDesign& design, const CalculationSettings& settings);

} // namespace orvalix
