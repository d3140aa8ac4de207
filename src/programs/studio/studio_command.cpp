#include "programs/studio/studio_command.h"

#include "platform/browser_launch.h"
#include "platform/random_token.h"
#include "programs/command_line.h"
#include "programs/studio/http_server.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace orvalix::studio {

namespace {

constexpr const char* kProgram = "orvalix-studio";

constexpr const char* kUsage =
    "Usage: orvalix-studio [--port N] [--no-browser] [--timeouts H:B:I] [FOLDER]\n"
    "Serves the design page on http://127.0.0.1 for the designs in FOLDER (default: the\n"
    "current folder), one folder each, and opens it in the default browser, until\n"
    "CONTROL-C stops it.\n"
    "  --port N       listen on port N, 1 to 65535 (default: a free port)\n"
    "  --no-browser   print the address only\n"
    "  --timeouts H:B:I  seconds a client may take for a request's header, for its\n"
    "                 body, and idle between requests (default 20:30:30)\n"
    "  --help         print this text\n"
    "\n";

std::string usage_text() {
    return std::string(kUsage) +
           exit_status_text("this text for --help; the page is served until CONTROL-C stops it",
                            "a FOLDER that is not a folder, a port refused or that cannot be "
                            "listened on, no random source for the page's token");
}

// Why the command line cannot be followed: a usage error, or a refused value.
struct OptionProblem {
    bool usage;
    std::string message;
};

struct StudioOptions {
    unsigned short port = 0;
    bool browser = true;
    std::filesystem::path folder = ".";
    bool help = false;
    ServerLimits limits;
};

std::optional<OptionProblem> parse_options(const std::vector<std::string>& arguments,
                                           StudioOptions& options) {
    bool folder_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--no-browser") {
            options.browser = false;
        } else if (argument == "--port" || argument.rfind("--port=", 0) == 0) {
            std::string value;
            if (argument == "--port") {
                if (i + 1 == arguments.size()) {
                    return OptionProblem{true, "--port needs a port number"};
                }
                value = arguments[++i];
            } else {
                value = argument.substr(7);
            }
            unsigned number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (error != std::errc() || end != value.data() + value.size() || number < 1 ||
                number > 65535) {
                return OptionProblem{false, "--port: must be a port number from 1 to 65535, not '" +
                                                value + "'"};
            }
            options.port = static_cast<unsigned short>(number);
        } else if (argument == "--timeouts" || argument.rfind("--timeouts=", 0) == 0) {
            std::string value;
            if (argument == "--timeouts") {
                if (i + 1 == arguments.size()) {
                    return OptionProblem{true, "--timeouts needs HEADER:BODY:IDLE in seconds"};
                }
                value = arguments[++i];
            } else {
                value = argument.substr(11);
            }
            const std::optional<ServerLimits> limits = parse_timeouts(value);
            if (!limits) {
                return OptionProblem{false, "--timeouts: must be HEADER:BODY:IDLE, each in seconds "
                                            "above 0 and at most 3600, not '" +
                                                value + "'"};
            }
            options.limits = *limits;
        } else if (!argument.empty() && argument[0] == '-') {
            return OptionProblem{true, "unknown option '" + argument + "'"};
        } else if (folder_given) {
            return OptionProblem{true, "one FOLDER only, not also '" + argument + "'"};
        } else {
            options.folder = argument;
            folder_given = true;
        }
    }
    return std::nullopt;
}

} // namespace

int run_studio_command(const std::vector<std::string>& arguments, const std::vector<PageFile>& page,
                       std::ostream& out, std::ostream& err) {
    StudioOptions options;
    if (const std::optional<OptionProblem> problem = parse_options(arguments, options)) {
        if (problem->usage) {
            err << usage_error(kProgram, problem->message).message << "\n";
            return 2;
        }
        err << kProgram << ": " << problem->message << "\n";
        return 1;
    }
    if (options.help) {
        out << usage_text();
        return 0;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options.folder, error)) {
        err << kProgram << ": " << options.folder.string() << " is not a folder\n";
        return 1;
    }
    const std::optional<std::string> token = random_hex_token(16);
    if (!token) {
        err << kProgram << ": the system's random source cannot be read\n";
        return 1;
    }
    StudioApi api(options.folder, page);
    try {
        HttpServer server(api, *token, options.port, options.limits);
        const std::string url =
            "http://127.0.0.1:" + std::to_string(server.port()) + "/?token=" + *token;
        out << "Open " << url << std::endl;
        if (options.browser && !open_in_browser(url)) {
            err << kProgram << ": cannot start the browser; open the address above\n";
        }
        server.run();
    } catch (const std::runtime_error& failure) {
        err << kProgram << ": " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace orvalix::studio
