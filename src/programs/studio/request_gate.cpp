#include "programs/studio/request_gate.h"

namespace orvalix::studio {

namespace {

// Equal without leaking where they differ through the time taken.
bool same_secret(std::string_view given, const std::string& token) {
    if (given.size() != token.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> cookie_value(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        std::string_view item = cookies.substr(0, end);
        cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        const std::size_t equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == name) {
            return std::string(item.substr(equals + 1));
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view target_path(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view item = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : percent_decoded(item.substr(equals + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> path_segments(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const std::size_t end = path.find('/');
        std::optional<std::string> segment = percent_decoded(path.substr(0, end));
        if (!segment) {
            return std::nullopt;
        }
        segments.push_back(std::move(*segment));
        path = end == std::string_view::npos ? std::string_view() : path.substr(end);
    }
    return segments;
}

std::string token_cookie_name(unsigned port) {
    return "studio_token_" + std::to_string(port);
}

std::string refusal_page(const GateVerdict& verdict, unsigned port) {
    std::string message;
    for (const char c : verdict.message) {
        if (c == '<') {
            message += "&lt;";
        } else if (c == '>') {
            message += "&gt;";
        } else if (c == '&') {
            message += "&amp;";
        } else {
            message += c;
        }
    }
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">"
                       "<title>orvalix studio</title></head>\n<body>\n<h1>orvalix studio</h1>\n<p>";
    page += message;
    page += "</p>\n";
    if (verdict.status == 401) {
        page += "<p>Open the page at the address orvalix-studio printed in its console when it "
                "started, the line <code>Open http://127.0.0.1:";
        page += std::to_string(port);
        page += "/?token=&hellip;</code>: the token in it lets this browser in. A server "
                "started again prints a new one.</p>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

GateVerdict judge_request(const RequestHead& head, unsigned port, const std::string& token) {
    GateVerdict verdict;
    const std::string_view path = target_path(head.target);
    verdict.page = (head.method == "GET" || head.method == "HEAD") && path.substr(0, 5) != "/api/";
    std::string suffix = std::to_string(port);
    suffix.insert(suffix.begin(), ':');
    bool host_known = false;
    for (const std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
        host_known = host_known || (head.host.size() == name.size() + suffix.size() &&
                                    head.host.substr(0, name.size()) == name &&
                                    head.host.substr(name.size()) == suffix);
    }
    if (!host_known) {
        verdict.message = "This server answers requests for the loopback address only.";
        return verdict;
    }
    const bool changes = head.method != "GET" && head.method != "HEAD";
    const bool origin_present = head.origin_given || !head.origin.empty();
    if (changes && origin_present &&
        (head.origin.substr(0, 7) != "http://" || head.origin.substr(7) != head.host)) {
        verdict.message = "A request from another origin is refused.";
        return verdict;
    }
    const std::optional<std::string> in_query = query_parameter(head.target, "token");
    const std::optional<std::string> in_cookie = cookie_value(head.cookie, token_cookie_name(port));
    const bool by_query = in_query && same_secret(*in_query, token);
    if (!by_query && !(in_cookie && same_secret(*in_cookie, token)) &&
        !same_secret(head.token, token)) {
        verdict.status = 401;
        verdict.message = "The request lacks the token printed when the server started.";
        return verdict;
    }
    verdict.allowed = true;
    verdict.status = 200;
    verdict.token_in_query = by_query;
    return verdict;
}

} // namespace orvalix::studio
