#pragma once

#include "programs/studio/design_runs.h"
#include "programs/studio/design_sweep.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orvalix::studio {

// The body sizes the API takes: any request, and an input.txt text within one.
inline constexpr std::size_t kLargestBody = 1024 * 1024;
inline constexpr std::size_t kLargestInputText = 256 * 1024;

// A request that has passed the gate.
struct ApiRequest {
    std::string method;
    std::string target; // path and query
    std::string body;
};

struct ApiResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A compiled-in file of the page: its path ("/app.js") and its bytes.
struct PageFile {
    const char* path;
    const char* content_type;
    const unsigned char* bytes;
    std::size_t size;
};

// The studio's API over the designs under `folder` (docs/studio.md).
class StudioApi {
  public:
    StudioApi(std::filesystem::path folder, std::vector<PageFile> page);

    ApiResponse handle(const ApiRequest& request);

  private:
    ApiResponse route(const ApiRequest& request);
    // The folder of design `name`: its own, else one whose name differs in case
    // only, else `name` for a design still to be made.
    std::string folder_name(const std::string& name) const;
    // The designs' folders (those with an input.txt or a run log), sorted.
    std::vector<std::string> design_folders() const;
    // Calculating here, or another program holds the folder's run lock.
    bool running(const std::string& name) const;
    ApiResponse serve_page(const std::string& path) const;
    ApiResponse design_request(const ApiRequest& request, const std::vector<std::string>& path);
    ApiResponse primary_request(const std::string& body) const;

    std::filesystem::path folder_;
    std::vector<PageFile> page_;
    // The job board: the designs' runs and the sweeps share the CPUs.
    CpuBudget cpus_;
    RunBoard runs_;
    SweepBoard sweeps_;
};

} // namespace orvalix::studio
