#include "programs/studio/design_sweep.h"

#include "base/quantities.h"

#include "dialogue/answer_lines.h"
#include "platform/usable_cpus.h"
#include "programs/command_line.h"
#include "programs/studio/companion_figures.h"
#include "study/variant_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <thread>

namespace orvalix::studio {

namespace {

using nlohmann::json;

constexpr int kMostVariants = 64;
constexpr int kBisections = 6;

struct Row {
    double value = 0;
    std::string text;
    VariantResult result;
};

// The shortest text that reads back as `value`.
std::string value_text(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::optional<double> number_member(const json& body, const char* name, bool& present) {
    const auto member = body.find(name);
    present = member != body.end();
    if (!present) {
        return std::nullopt;
    }
    if (member->is_number()) {
        const double value = member->get<double>();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    return member->is_string() ? parse_stored_number(member->get<std::string>()) : std::nullopt;
}

} // namespace

struct SweepBoard::Sweep {
    mutable std::mutex mutex;
    bool running = true;
    std::vector<Row> rows;
    json target = nullptr;
};

std::optional<RequestError> decode_sweep(const json& body, SweepRequest& sweep) {
    const auto vary = body.find("vary");
    if (vary == body.end() || !vary->is_string()) {
        return RequestError{400, "The sweep needs \"vary\", the name of an answer."};
    }
    const std::optional<QuestionName> question = find_question(vary->get<std::string>());
    if (!question || question->number <= 3) {
        return RequestError{400, "\"" + vary->get<std::string>() +
                                     "\" is not an answer a sweep can vary."};
    }
    SweepRequest decoded;
    decoded.vary = question->name;
    bool present = false;
    for (const auto& [name, member] : {std::pair{"from", &decoded.from}, {"to", &decoded.to}}) {
        const std::optional<double> value = number_member(body, name, present);
        if (!value) {
            return RequestError{400, std::string("The sweep needs \"") + name + "\" as a number."};
        }
        *member = *value;
    }
    if (const std::optional<double> step = number_member(body, "step", present)) {
        if (!(*step > 0)) {
            return RequestError{400, "The sweep's \"step\" must be greater than 0."};
        }
        decoded.step = step;
    } else if (present) {
        return RequestError{400, "The sweep's \"step\" must be a number."};
    }
    if (const auto target = body.find("target_frequency"); target != body.end()) {
        const std::optional<double> hertz =
            target->is_string() ? parse_frequency_hz(target->get<std::string>()) : std::nullopt;
        if (!hertz) {
            return RequestError{400, "\"target_frequency\" must be a frequency with its unit, "
                                     "such as \"200kHz\"."};
        }
        decoded.target_hz = hertz;
    }
    if (!(decoded.from <= decoded.to)) {
        return RequestError{400, "The sweep's \"from\" must not be above \"to\"."};
    }
    if (!decoded.step && !decoded.target_hz) {
        return RequestError{400, "The sweep needs a \"step\", a \"target_frequency\" or both."};
    }
    if (decoded.step && (decoded.to - decoded.from) / *decoded.step + 1 > kMostVariants) {
        return RequestError{400, "A sweep of more than " + std::to_string(kMostVariants) +
                                     " variants is refused."};
    }
    sweep = decoded;
    return std::nullopt;
}

std::optional<RequestError> SweepBoard::start(const std::string& name, const SweepRequest& sweep) {
    const std::filesystem::path design = folder_ / name;
    const std::optional<std::string> text = read_text_file(design / "input.txt");
    if (!text) {
        return RequestError{404, "The design \"" + name + "\" has no input.txt."};
    }
    const AnswerLines lines = locate_answer_lines(*text);
    const int number = find_question(sweep.vary)->number;
    const auto line = lines.accepted_line.find(number);
    if (lines.outcome != DialogueOutcome::Completed || line == lines.accepted_line.end()) {
        return RequestError{400, "The design's input.txt does not answer \"" + sweep.vary + "\"."};
    }
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const auto known = sweeps_.find(name); known != sweeps_.end()) {
        const std::lock_guard<std::mutex> sweep_hold(known->second->mutex);
        if (known->second->running) {
            return RequestError{409, "A sweep of \"" + name + "\" is calculating already."};
        }
    }
    auto state = std::make_shared<Sweep>();
    sweeps_[name] = state;
    const std::size_t answer_line = line->second;
    std::thread([state, design, sweep, file = *text, answer_line] {
        // One variant: its folder, its input.txt, its calculation.
        const auto calculate = [&](double value, int threads) {
            Row row{value, value_text(value), {}};
            const std::filesystem::path folder = design / "sweep" / (sweep.vary + "=" + row.text);
            std::error_code error;
            std::filesystem::create_directory(folder, error);
            const std::string variant_text = replace_line(file, answer_line, row.text);
            std::ofstream out(folder / "input.txt", std::ios::binary | std::ios::trunc);
            out << variant_text;
            out.close();
            if (!out) {
                row.result.end = VariantEnd::Failed;
                row.result.reasons.push_back("cannot write " + (folder / "input.txt").string());
            } else if (const ConfirmedAnswers confirmed = confirm_answers(variant_text);
                       !confirmed.design) {
                row.result.end = VariantEnd::Refused;
                row.result.reasons = confirmed.refusal;
            } else {
                row.result = run_variant(folder, *confirmed.design, {false, threads});
            }
            const std::lock_guard<std::mutex> hold(state->mutex);
            state->rows.push_back(row);
            std::sort(state->rows.begin(), state->rows.end(),
                      [](const Row& a, const Row& b) { return a.value < b.value; });
            return row;
        };
        // The variants' common folder first: workers that made it at once could
        // fail to make their own inside it.
        std::error_code error;
        std::filesystem::create_directories(design / "sweep", error);
        const int cpus = usable_cpus();
        if (sweep.step) {
            std::vector<double> values;
            for (int i = 0;; ++i) {
                const double value = sweep.from + i * *sweep.step;
                if (value > sweep.to + *sweep.step * 1e-9) {
                    break;
                }
                values.push_back(value);
            }
            const int parallel = std::max(1, std::min<int>(cpus, static_cast<int>(values.size())));
            const int threads = std::max(1, cpus / parallel);
            std::atomic<std::size_t> next{0};
            std::vector<std::thread> workers;
            for (int w = 0; w < parallel; ++w) {
                workers.emplace_back([&] {
                    for (std::size_t i = next++; i < values.size(); i = next++) {
                        calculate(values[i], threads);
                    }
                });
            }
            for (std::thread& worker : workers) {
                worker.join();
            }
        } else {
            // The search: the ends, then halves of the interval that holds the target.
            Row low = calculate(sweep.from, cpus);
            Row high = calculate(sweep.to, cpus);
            for (int i = 0;
                 i < kBisections && low.result.has_figures() && high.result.has_figures(); ++i) {
                const double f_low = low.result.frequency() - *sweep.target_hz;
                const double f_high = high.result.frequency() - *sweep.target_hz;
                if (f_low * f_high > 0) {
                    break;
                }
                const Row middle = calculate((low.value + high.value) / 2, cpus);
                if (!middle.result.has_figures()) {
                    break;
                }
                ((middle.result.frequency() - *sweep.target_hz) * f_low > 0 ? low : high) = middle;
            }
        }
        json target = nullptr;
        if (sweep.target_hz) {
            const std::lock_guard<std::mutex> hold(state->mutex);
            const std::vector<Row>& rows = state->rows;
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                const VariantResult& a = rows[i].result;
                const VariantResult& b = rows[i + 1].result;
                if (!a.has_figures() || !b.has_figures()) {
                    continue;
                }
                const double fa = a.frequency() - *sweep.target_hz;
                const double fb = b.frequency() - *sweep.target_hz;
                if (fa * fb <= 0 && fa != fb) {
                    const double value =
                        rows[i].value + (rows[i + 1].value - rows[i].value) * fa / (fa - fb);
                    target = {{"low", rows[i].text},
                              {"high", rows[i + 1].text},
                              {"interpolated", value_text(std::round(value * 1e4) / 1e4)}};
                    break;
                }
            }
        }
        const std::lock_guard<std::mutex> hold(state->mutex);
        state->target = target;
        state->running = false;
    }).detach();
    return std::nullopt;
}

json SweepBoard::state(const std::string& name) const {
    std::shared_ptr<Sweep> sweep;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto known = sweeps_.find(name);
        if (known == sweeps_.end()) {
            return {{"running", false}, {"rows", json::array()}, {"target", nullptr}};
        }
        sweep = known->second;
    }
    const std::lock_guard<std::mutex> hold(sweep->mutex);
    json rows = json::array();
    for (const Row& row : sweep->rows) {
        const VariantResult& r = row.result;
        rows.push_back(
            {{"value", row.text},
             {"capacitance_pf", r.has_figures() ? json(r.capacitance_pf) : json(nullptr)},
             {"frequency_hz", r.has_figures() ? json(r.frequency_hz) : json(nullptr)},
             {"end", variant_end_name(r.end)},
             {"reasons", r.reasons}});
    }
    return {{"running", sweep->running}, {"rows", rows}, {"target", sweep->target}};
}

} // namespace orvalix::studio
