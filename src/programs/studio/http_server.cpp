#include "programs/studio/http_server.h"

#include "programs/studio/request_gate.h"

// Asio with C++20 on Boost 1.74 needs <utility> first.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace orvalix::studio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kLargestHeader = 16 * 1024;
constexpr std::size_t kFirstRead = 4096;
// An accept that fails (no file descriptor left, say) is retried after a pause
// that doubles up to a second, so that it never spins.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(50);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(1000);

using Response = http::response<http::string_body>;

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

Response refusal(int status, const std::string& message, unsigned version) {
    Response response{static_cast<http::status>(status), version};
    response.set(http::field::content_type, "application/json");
    response.body() = nlohmann::json{{"error", message}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.keep_alive(false);
    return response;
}

// Seconds as a plain decimal ("20", "0.5"), above 0 and at most an hour.
std::optional<std::chrono::milliseconds> seconds_of(std::string_view text) {
    const std::size_t digits =
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t points = std::count(text.begin(), text.end(), '.');
    if (digits == 0 || points > 1 || digits + points != text.size()) {
        return std::nullopt;
    }
    // A plain decimal reads the same in every locale's strtod but for the point,
    // and the program keeps the C locale.
    const std::string copy(text);
    const double seconds = std::strtod(copy.c_str(), nullptr);
    if (!(seconds > 0) || seconds > 3600) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(
        std::max<long long>(1, static_cast<long long>(seconds * 1000)));
}

} // namespace

std::optional<ServerLimits> parse_timeouts(const std::string& text) {
    ServerLimits limits;
    std::chrono::milliseconds* fields[] = {&limits.header, &limits.body, &limits.idle};
    std::string_view rest = text;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t colon = rest.find(':');
        if ((colon == std::string_view::npos) != (i == 2)) {
            return std::nullopt;
        }
        const std::optional<std::chrono::milliseconds> value = seconds_of(rest.substr(0, colon));
        if (!value) {
            return std::nullopt;
        }
        *fields[i] = *value;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return limits;
}

struct HttpServer::Listener {
    Listener(StudioApi& api_in, std::string token_in, ServerLimits limits_in)
        : api(api_in), token(std::move(token_in)), limits(limits_in),
          workers(static_cast<std::size_t>(std::max(1, limits_in.workers))) {}

    void accept();

    StudioApi& api;
    std::string token;
    ServerLimits limits;
    unsigned port = 0;
    std::atomic<std::size_t> connections{0};
    asio::io_context context;
    tcp::acceptor acceptor{context};
    asio::steady_timer pause{context};
    std::chrono::milliseconds next_pause = kFirstAcceptPause;
    // Destroyed before the context: a request still queued holds a connection.
    asio::thread_pool workers;
};

namespace {

// One connection: read a request, answer it on a worker, write the answer, and
// again while the client keeps the connection alive.  Every step runs on the
// connection's strand, the answer's computation on the server's workers.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, HttpServer::Listener& server)
        : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
    }
    ~Connection() { --server_.connections; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() { wait_for_request(); }

    // Answers 503 and closes: too many connections are open.
    void refuse_busy() {
        response_ = refusal(503, "The server has too many connections open; try again.", 11);
        write_response();
    }

  private:
    void wait_for_request() {
        parser_.emplace();
        parser_->body_limit(kLargestBody);
        parser_->header_limit(kLargestHeader);
        if (buffer_.size() > 0) {
            read_header();
            return;
        }
        stream_.expires_after(server_.limits.idle);
        stream_.async_read_some(
            buffer_.prepare(kFirstRead),
            [self = shared_from_this()](beast::error_code error, std::size_t n) {
                if (error) {
                    self->close();
                    return;
                }
                self->buffer_.commit(n);
                self->read_header();
            });
    }

    void read_header() {
        stream_.expires_after(server_.limits.header);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error) {
                                        self->read_failed(error);
                                        return;
                                    }
                                    self->read_body();
                                });
    }

    void read_body() {
        if (parser_->is_done()) {
            answer();
            return;
        }
        stream_.expires_after(server_.limits.body);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) {
                                 self->read_failed(error);
                                 return;
                             }
                             self->answer();
                         });
    }

    void read_failed(beast::error_code error) {
        if (error == beast::error::timeout || error == http::error::end_of_stream ||
            error == asio::error::eof || error == asio::error::connection_reset ||
            error == asio::error::operation_aborted) {
            close();
            return;
        }
        if (error == http::error::body_limit) {
            response_ = refusal(413, "A request body of more than 1 MiB is refused.", 11);
        } else if (error == http::error::header_limit) {
            response_ = refusal(431, "The request's header is too large.", 11);
        } else {
            response_ = refusal(400, "The request cannot be read as HTTP/1.1.", 11);
        }
        write_response();
    }

    // The answer is computed on a worker, then written from the strand.
    void answer() {
        stream_.expires_never();
        asio::post(server_.workers, [self = shared_from_this()]() {
            Response response = self->compute();
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable {
                           self->response_ = std::move(response);
                           self->write_response();
                       });
        });
    }

    Response compute() const {
        const http::request<http::string_body>& request = parser_->get();
        try {
            return compute_answer(request);
        } catch (const std::exception& failure) {
            return refusal(500, std::string("The server failed: ") + failure.what(),
                           request.version());
        } catch (...) {
            return refusal(500, "The server failed.", request.version());
        }
    }

    Response compute_answer(const http::request<http::string_body>& request) const {
        if (request.count(http::field::host) > 1) {
            return refusal(400, "A request with more than one Host header is refused.",
                           request.version());
        }
        if (request.count(http::field::origin) > 1) {
            return refusal(400, "A request with more than one Origin header is refused.",
                           request.version());
        }
        RequestHead head{view(request.method_string()),      view(request.target()),
                         view(request[http::field::host]),   view(request[http::field::origin]),
                         view(request[http::field::cookie]), view(request["X-Studio-Token"])};
        head.origin_given = request.count(http::field::origin) > 0;
        const GateVerdict verdict = judge_request(head, server_.port, server_.token);
        Response response;
        if (!verdict.allowed) {
            response = refusal(verdict.status, verdict.message, request.version());
            if (verdict.page) {
                response.set(http::field::content_type, "text/html; charset=utf-8");
                response.body() = refusal_page(verdict, server_.port);
            }
        } else {
            const ApiResponse answer = server_.api.handle(
                {std::string(head.method), std::string(head.target), request.body()});
            response = Response{static_cast<http::status>(answer.status), request.version()};
            response.set(http::field::content_type, answer.content_type);
            for (const auto& [name, value] : answer.headers) {
                response.set(name, value);
            }
            if (verdict.token_in_query) {
                response.set(http::field::set_cookie, token_cookie_name(server_.port) + "=" +
                                                          server_.token +
                                                          "; HttpOnly; SameSite=Strict; Path=/");
            }
            response.body() = request.method() == http::verb::head ? std::string() : answer.body;
            response.keep_alive(request.keep_alive());
        }
        return response;
    }

    void write_response() {
        response_.set("X-Content-Type-Options", "nosniff");
        response_.set("X-Frame-Options", "DENY");
        response_.set("Referrer-Policy", "no-referrer");
        response_.prepare_payload();
        stream_.expires_after(server_.limits.write);
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error || !self->response_.keep_alive()) {
                                  self->close();
                                  return;
                              }
                              self->wait_for_request();
                          });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Listener& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
};

} // namespace

void HttpServer::Listener::accept() {
    acceptor.async_accept(
        asio::make_strand(context), [this](beast::error_code error, tcp::socket socket) {
            if (error) {
                pause.expires_after(next_pause);
                next_pause = std::min(next_pause * 2, kLongestAcceptPause);
                pause.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            next_pause = kFirstAcceptPause;
            const bool busy = connections >= limits.connections;
            auto connection = std::make_shared<Connection>(std::move(socket), *this);
            if (busy) {
                connection->refuse_busy();
            } else {
                connection->start();
            }
            accept();
        });
}

HttpServer::HttpServer(StudioApi& api, std::string token, unsigned short port, ServerLimits limits)
    : listener_(std::make_unique<Listener>(api, std::move(token), limits)) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    tcp::acceptor& acceptor = listener_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Not SO_REUSEADDR: on Windows it would let another program take the port too.
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 error.message());
    }
    listener_->port = acceptor.local_endpoint().port();
}

HttpServer::~HttpServer() {
    listener_->context.stop();
    listener_->workers.join();
}

unsigned short HttpServer::port() const {
    return static_cast<unsigned short>(listener_->port);
}

void HttpServer::run() {
    listener_->accept();
    // Two threads read and write every connection; neither ever blocks.
    const auto serve = [this] {
        for (;;) {
            try {
                listener_->context.run();
                return;
            } catch (const std::exception&) { // a handler that fails ends its connection alone
            }
        }
    };
    std::thread second(serve);
    serve();
    second.join();
}

} // namespace orvalix::studio
