#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalix::studio {

// What the gate reads of a request.
struct RequestHead {
    std::string_view method; // "GET"
    std::string_view target; // "/api/designs?from=3"
    std::string_view host;   // the Host header
    std::string_view origin; // the Origin header, empty when absent
    std::string_view cookie; // the Cookie header
    std::string_view token;  // the X-Studio-Token header
    // An Origin header was sent, even an empty one: a browser sends one with every
    // cross-site request, so an empty Origin is no proof of the page's own.
    bool origin_given = false;
};

struct GateVerdict {
    bool allowed = false;
    int status = 403;
    std::string message;
    bool token_in_query = false; // the page sets its cookie from it
    bool page = false;           // a browser's request for a page, not for the API
};

// The name of the cookie that carries the token of the server on `port`: two
// servers on one machine share the cookies of 127.0.0.1, whatever their ports.
std::string token_cookie_name(unsigned port);

// The small HTML page a refused browser gets in place of the design page: why, and
// where the address with the token is printed.
std::string refusal_page(const GateVerdict& verdict, unsigned port);

// Whether a request may be served by the server on `port` with `token`: its Host
// names the loopback and the port (127.0.0.1, localhost or [::1]); a request that
// changes anything (any method but GET and HEAD) comes from no other origin than
// the Host's own (an Origin that is present but empty is another); and it holds the
// token in its query (?token=), its cookie (token_cookie_name) or its X-Studio-Token
// header.  401 without the token, 403 for a foreign Host or Origin.
GateVerdict judge_request(const RequestHead& head, unsigned port, const std::string& token);

// The path of a target without its query, and one query parameter (percent
// escapes decoded); nothing when absent or badly escaped.
std::string_view target_path(std::string_view target);
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

// Splits "/api/designs/NAME/passes" into its segments, each percent-decoded;
// nothing when an escape is malformed.
std::optional<std::vector<std::string>> path_segments(std::string_view path);

} // namespace orvalix::studio
