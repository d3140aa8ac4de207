#include "programs/studio/http_server.h"

#include "programs/studio/request_gate.h"

// Asio with C++20 on Boost 1.74 needs <utility> first.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>
#include <thread>

namespace orvalix::studio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Listener {
    asio::io_context context;
    tcp::acceptor acceptor{context};
};

namespace {

constexpr std::size_t kLargestHeader = 16 * 1024;

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

http::response<http::string_body> refusal(int status, const std::string& message,
                                          unsigned version) {
    http::response<http::string_body> response{static_cast<http::status>(status), version};
    response.set(http::field::content_type, "application/json");
    response.body() = nlohmann::json{{"error", message}}.dump();
    response.keep_alive(false);
    response.prepare_payload();
    return response;
}

void serve_connection(tcp::socket socket, StudioApi& api, const std::string& token, unsigned port) {
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kLargestBody);
        parser.header_limit(kLargestHeader);
        beast::error_code error;
        http::read(socket, buffer, parser, error);
        if (error == http::error::body_limit) {
            auto response = refusal(413, "A request body of more than 1 MiB is refused.", 11);
            http::write(socket, response, error);
            break;
        }
        if (error == http::error::header_limit) {
            auto response = refusal(431, "The request's header is too large.", 11);
            http::write(socket, response, error);
            break;
        }
        if (error) {
            if (error != http::error::end_of_stream && error != asio::error::eof &&
                error != asio::error::connection_reset) {
                auto response = refusal(400, "The request cannot be read as HTTP/1.1.", 11);
                http::write(socket, response, error);
            }
            break;
        }
        const http::request<http::string_body>& request = parser.get();
        const RequestHead head{
            view(request.method_string()),      view(request.target()),
            view(request[http::field::host]),   view(request[http::field::origin]),
            view(request[http::field::cookie]), view(request["X-Studio-Token"])};
        const GateVerdict verdict = judge_request(head, port, token);
        http::response<http::string_body> response;
        if (!verdict.allowed) {
            response = refusal(verdict.status, verdict.message, request.version());
            if (verdict.page) {
                response.set(http::field::content_type, "text/html; charset=utf-8");
                response.body() = refusal_page(verdict, port);
            }
        } else {
            const ApiResponse answer =
                api.handle({std::string(head.method), std::string(head.target), request.body()});
            response = http::response<http::string_body>{static_cast<http::status>(answer.status),
                                                         request.version()};
            response.set(http::field::content_type, answer.content_type);
            for (const auto& [name, value] : answer.headers) {
                response.set(name, value);
            }
            if (verdict.token_in_query) {
                response.set(http::field::set_cookie, token_cookie_name(port) + "=" + token +
                                                          "; HttpOnly; SameSite=Strict; Path=/");
            }
            response.body() = request.method() == http::verb::head ? std::string() : answer.body;
            response.keep_alive(request.keep_alive());
        }
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Referrer-Policy", "no-referrer");
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !response.keep_alive()) {
            break;
        }
    }
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
}

} // namespace

HttpServer::HttpServer(StudioApi& api, std::string token, unsigned short port)
    : api_(api), token_(std::move(token)), listener_(std::make_unique<Listener>()) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    listener_->acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Not SO_REUSEADDR: on Windows it would let another program take the port too.
        listener_->acceptor.bind(endpoint, error);
    }
    if (!error) {
        listener_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 error.message());
    }
}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const {
    return listener_->acceptor.local_endpoint().port();
}

void HttpServer::run() {
    const unsigned port = this->port();
    for (;;) {
        beast::error_code error;
        tcp::socket socket(listener_->context);
        listener_->acceptor.accept(socket, error);
        if (error) {
            continue;
        }
        std::thread([socket = std::move(socket), this, port]() mutable {
            try {
                serve_connection(std::move(socket), api_, token_, port);
            } catch (const std::exception&) { // a connection that fails ends alone
            }
        }).detach();
    }
}

} // namespace orvalix::studio
