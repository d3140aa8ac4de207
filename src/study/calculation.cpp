#include "study/calculation.h"

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "base/field_grid.h"
#include "field/design_feasibility.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/measuring_circle.h"
#include "field/secondary_winding.h"
#include "platform/memory_info.h"
#include "platform/worker_group.h"
#include "reports/file_writer.h"
#include "reports/grid_dumps.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "solver/relaxation.h"

#include <ostream>
#include <string>

namespace orvalix {

namespace {

// Each pass: its line on the console and in the run log, then (with dumps) both
// dumps, then the watcher if there is one.
//
// The dumps of a pass are written in the background while the next pass relaxes:
// they read a copy of the pass's potentials, and the next pass line is printed only
// once they are in place, so the console, the run log and the files follow one
// another exactly as if each pass waited for its dumps.
class ReportingObserver final : public PassObserver {
  public:
    ReportingObserver(const CoilDesign& answers, const GridLayout& layout, std::ostream& console,
                      RunLog& log, ReportFiles& files, DumpBuffers* buffers, PassObserver* watcher)
        : answers_(answers), layout_(layout), console_(console), log_(log), files_(files),
          buffers_(buffers), watcher_(watcher) {}
    // Waits for dumps still being written when the passes ended by an exception.
    ~ReportingObserver() override {
        try {
            finish();
        } catch (...) { // NOLINT(bugprone-empty-catch): the first failure is on its way out
        }
    }
    ReportingObserver(const ReportingObserver&) = delete;
    ReportingObserver& operator=(const ReportingObserver&) = delete;

    void pass_completed(const PassResult& pass, const FieldGrid& grid) override {
        finish();
        log_.append_pass_line(console_, pass);
        if (buffers_ == nullptr) {
            if (watcher_ != nullptr) {
                watcher_->pass_completed(pass, grid);
            }
            return;
        }
        pass_ = pass;
        dumped_.xsize = grid.xsize;
        dumped_.ysize = grid.ysize;
        dumped_.a = grid.a; // keeps its capacity from pass to pass
        dumps_ = run_in_background([this] {
            write_grid_dumps(dumped_, layout_.Wall, layout_.Ceil, layout_.AcF, answers_.Mult,
                             files_, *buffers_);
        });
        pending_ = true;
    }

    // Waits for the dumps of the last pass, then shows that pass to the watcher.
    void finish() {
        if (!pending_) {
            return;
        }
        pending_ = false;
        dumps_.wait();
        if (watcher_ != nullptr) {
            watcher_->pass_completed(pass_, dumped_);
        }
    }

  private:
    const CoilDesign& answers_;
    const GridLayout& layout_;
    std::ostream& console_;
    RunLog& log_;
    ReportFiles& files_;
    DumpBuffers* buffers_; // null without dumps
    PassObserver* watcher_;
    PassResult pass_;  // the last pass
    FieldGrid dumped_; // its potentials, which the dumps read
    BackgroundWork dumps_;
    bool pending_ = false;
};

} // namespace

std::uint64_t calculation_memory_bytes(std::int32_t wall, std::int32_t ceil, bool dumps,
                                       int thread_budget) {
    const auto Wall = static_cast<float>(wall);
    const auto Ceil = static_cast<float>(ceil);
    const std::uint64_t grid = grid_memory_bytes(grid_xsize(Wall), grid_ysize(Ceil));
    const std::uint64_t relaxation =
        relaxation_memory_bytes(Wall, Ceil, kSweepsPerPass, thread_budget);
    // The dumps read a copy of the potentials, half the grid.
    return grid + relaxation + (dumps ? grid / 2 + dump_buffer_bytes(Wall) : 0);
}

std::vector<DesignProblem> find_calculation_problems(const CoilDesign& design,
                                                     const CalculationSettings& settings) {
    return find_design_problems(design, available_memory_bytes(),
                                [dumps = settings.dumps, budget = settings.thread_budget](
                                    std::int32_t wall, std::int32_t ceil) {
                                    return calculation_memory_bytes(wall, ceil, dumps, budget);
                                });
}

CalculationOutcome calculate(const CoilDesign& confirmed, const CalculationSettings& settings) {
    // Written to when no stream is given: without a buffer it takes nothing in.
    std::ostream nowhere(nullptr);
    std::ostream& console = settings.console != nullptr ? *settings.console : nowhere;
    std::ostream& errors = settings.errors != nullptr ? *settings.errors : nowhere;

    const CoilDesign answers = confirmed;
    const GridLayout layout = lay_onto_grid(answers);
    ReportFiles files(settings.directory, errors, settings.program);
    RunLog log(files);
    // Every file present from the header on belongs to this run.
    remove_earlier_dumps(files);
    log.write_header(answers);

    console << kCalculationsUnderWay;
    console << kTypeControlC;
    print_pass_table_header(console);
    console.flush();

    FieldGrid grid = allocate_grid(layout);
    paint_primary_and_strike_rail(layout, grid);
    paint_secondary(answers, layout, grid);
    paint_terminals_and_marks(answers, layout, grid);
    DumpBuffers buffers;
    if (settings.dumps) {
        write_node_map(grid, layout.Wall, layout.Ceil, files, buffers);
    }
    RelaxationWorkspace relaxation;
    ReportingObserver observer(answers, layout, console, log, files,
                               settings.dumps ? &buffers : nullptr, settings.watcher);
    CalculationOutcome outcome;
    outcome.last_pass = run_passes(answers, layout, grid, relaxation, settings.thread_budget,
                                   observer, settings.stop);
    observer.finish();

    const std::string shortfall = files.shortfall();
    if (!shortfall.empty()) {
        console.flush();
        errors << settings.program << ": files not written in full: " << shortfall << std::endl;
    }
    outcome.files_complete = shortfall.empty();
    return outcome;
}

} // namespace orvalix
