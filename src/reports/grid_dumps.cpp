#include "reports/grid_dumps.h"

#include "field/field_grid.h"
#include "reports/file_writer.h"
#include "reports/number_format.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Writes rows y = top down to bottom; each row lists x = high down to low, then
// x = 1 up to high, each value as `format_cell(out, x, y)` writes it, followed by
// one blank.  Every cell of a row is formatted once and its text used twice.
template <typename FormatCell>
void write_mirrored_rows(ReportFiles& files, const char* name, int top, int bottom, int high,
                         int low, FormatCell format_cell) {
    files.replace(name, [&](const ReportFiles::ChunkWriter& write) {
        const int cells = high >= low ? high - low + 1 : 0;
        std::vector<char> texts(static_cast<std::size_t>(cells) * (kMaxFixedChars + 1));
        std::vector<std::size_t> begin(static_cast<std::size_t>(cells) + 1);
        std::string chunk;
        chunk.reserve(kChunkBytes + texts.size() * 2 + 1);
        const auto text_of = [&](int x) {
            const auto i = static_cast<std::size_t>(x - low);
            return std::string_view(texts.data() + begin[i], begin[i + 1] - begin[i]);
        };
        for (int y = top; y >= bottom; --y) {
            char* cursor = texts.data();
            for (int x = low; x <= high; ++x) {
                begin[static_cast<std::size_t>(x - low)] =
                    static_cast<std::size_t>(cursor - texts.data());
                cursor = format_cell(cursor, x, y);
                *cursor++ = ' ';
            }
            begin[static_cast<std::size_t>(cells)] =
                static_cast<std::size_t>(cursor - texts.data());
            for (int x = high; x >= low; --x) {
                chunk += text_of(x);
            }
            for (int x = 1; x <= high; ++x) {
                chunk += text_of(x);
            }
            chunk += '\n';
            if (chunk.size() >= kChunkBytes) {
                write(chunk);
                chunk.clear();
            }
        }
        write(chunk);
    });
}

float absolute_difference(float a, float b) {
    return std::fabs(static_cast<float>(a - b));
}

} // namespace

float field_strength(const FieldGrid& grid, int x, int y) {
    const float centre = grid.pot(x, y);
    const double sum = static_cast<double>(absolute_difference(centre, grid.pot(x - 1, y))) +
                       absolute_difference(centre, grid.pot(x + 1, y)) +
                       absolute_difference(centre, grid.pot(x, y + 1)) +
                       absolute_difference(centre, grid.pot(x, y - 1));
    return static_cast<float>(sum / 4);
}

void write_node_map(const FieldGrid& grid, float Wall, float Ceil, ReportFiles& files) {
    write_mirrored_rows(
        files, kNodeMapName, static_cast<int>(Ceil), 0, static_cast<int>(Wall), 0,
        [&grid](char* out, int x, int y) { return format_int(out, grid.kind(x, y)); });
}

void write_grid_dumps(const FieldGrid& grid, float Wall, float Ceil, double AcF, double Mult,
                      ReportFiles& files) {
    write_mirrored_rows(
        files, kPotentialDumpName, static_cast<int>(Ceil), 0, static_cast<int>(Wall), 0,
        [&grid](char* out, int x, int y) { return format_fixed6(out, grid.pot(x, y)); });
    write_mirrored_rows(files, kFieldDumpName, static_cast<int>(Ceil - 1), 1,
                        static_cast<int>(Wall - 1), 1, [&](char* out, int x, int y) {
                            return format_fixed6(out, AcF * field_strength(grid, x, y) / Mult);
                        });
}
