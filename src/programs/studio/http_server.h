#pragma once

#include "programs/studio/studio_api.h"

#include <memory>
#include <string>

namespace orvalix::studio {

// The studio's HTTP server on the loopback address 127.0.0.1: every request
// passes the gate (request_gate.h), bodies are limited to kLargestBody, and the
// API answers the rest.  Each connection is served on a thread of its own, so that
// a long poll holds up no other request.
class HttpServer {
  public:
    // Listens on `port`, or on a free port for 0; throws std::runtime_error with the
    // reason when it cannot.
    HttpServer(StudioApi& api, std::string token, unsigned short port);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;

    // Accepts and serves connections until the process ends.
    void run();

  private:
    struct Listener;
    StudioApi& api_;
    std::string token_;
    std::unique_ptr<Listener> listener_;
};

} // namespace orvalix::studio
