#pragma once

#include "programs/studio/studio_api.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace orvalix::studio {

// How long the server waits for a client, and how much it serves at once.  A
// connection that overruns a wait is closed.
struct ServerLimits {
    // From the first byte of a request to the end of its header.
    std::chrono::milliseconds header{std::chrono::seconds(20)};
    // From the end of the header to the end of the body.
    std::chrono::milliseconds body{std::chrono::seconds(30)};
    // An open connection between requests, and before the first one.
    std::chrono::milliseconds idle{std::chrono::seconds(30)};
    // Writing one answer.
    std::chrono::milliseconds write{std::chrono::seconds(30)};
    // Connections open at once; one more is answered 503 and closed.
    std::size_t connections = 512;
    // Threads that answer requests (a long poll holds one while it waits).
    int workers = 16;
};

// "HEADER:BODY:IDLE", each in seconds (decimals allowed, each above 0 and at most
// one hour), as the option --timeouts gives them; nothing when malformed.
std::optional<ServerLimits> parse_timeouts(const std::string& text);

// The studio's HTTP server on the loopback address 127.0.0.1: every request
// passes the gate (request_gate.h), bodies are limited to kLargestBody, and the
// API answers the rest.  Connections are read and written asynchronously on two
// threads, so an idle connection holds no thread; the API's answers are computed
// on a fixed pool of `workers` threads.
class HttpServer {
  public:
    // Listens on `port`, or on a free port for 0; throws std::runtime_error with the
    // reason when it cannot.
    HttpServer(StudioApi& api, std::string token, unsigned short port, ServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;

    // Accepts and serves connections until the process ends.
    void run();

    // The server's state (http_server.cpp), which its connections share.
    struct Listener;

  private:
    std::unique_ptr<Listener> listener_;
};

} // namespace orvalix::studio
