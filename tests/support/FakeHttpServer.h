#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

// The one fake HTTP server of the tests: listens on 127.0.0.1 at a random port, answers from
// a script and records every request. Every client test (backend, speech providers, language
// models, sign-in, model downloads) uses it through its origin:
//
//   FakeHttpServer server;
//   server.reply("POST", "/api/v1/register", {.status = 200, .body = R"({"token":"t"})"});
//   qputenv("ORVELLA_BACKEND_URL", server.origin().c_str());
//   ...
//   auto requests = server.requests();
//   EXPECT_EQ(requests.at(0).header("Content-Type"), "application/json");
//
// Multipart bodies are kept whole in `body` and split into `parts`; HEAD requests take the
// replies of GET for the same path unless HEAD has its own.
//
// Replies for one (method, path) are queued: each request takes the next one, and the last
// one stays for every later request. A request without a scripted reply gets a 404.
class FakeHttpServer final
{
public:
    struct Reply {
        int status = 200;
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::chrono::milliseconds delay{0};  // held back this long before answering
        // When set, `body` is sent over and over as a chunked stream until this many bytes
        // went out or the client hung up (an endless or oversized reply).
        std::size_t streamedBytes = 0;
        // When set, `body` goes out one byte at a time after the status and the headers, the
        // first at once and each next one this long after it (a stalled proxy, a captive
        // portal); counted in bytesStreamed().
        std::chrono::milliseconds trickle{0};
    };

    // One part of a multipart/form-data body.
    struct Part {
        std::string name;         // of its Content-Disposition
        std::string filename;     // of its Content-Disposition; empty when it has none
        std::multimap<std::string, std::string> headers;
        std::string body;

        std::string header(const std::string &name) const;
    };

    struct Request {
        std::string method;
        std::string path;         // without the query
        std::string query;        // the raw query, without "?"
        std::multimap<std::string, std::string> params;  // the query, decoded
        std::multimap<std::string, std::string> headers; // names as sent
        std::string body;         // as sent, byte for byte (multipart bodies too)
        // The parts of a multipart/form-data body, in order; empty for any other body or one
        // that is not well formed (multipartError then says why).
        std::vector<Part> parts;
        std::string multipartError;

        // First header with this name, compared case-insensitively; empty when absent.
        std::string header(const std::string &name) const;
        bool hasHeader(const std::string &name) const;
        std::string param(const std::string &name) const;
        // The first part with this name, or null.
        const Part *part(const std::string &name) const;
        // The bearer token of the Authorization header; empty when there is none.
        std::string bearer() const;
    };

    // Splits a multipart/form-data body at `boundary`; false (and `error`) when it is not well
    // formed. Strict: CRLF line ends, a closing delimiter, a Content-Disposition per part.
    static bool parseMultipart(const std::string &body, const std::string &boundary,
                               std::vector<Part> &parts, std::string &error);

    FakeHttpServer();   // starts listening at once
    ~FakeHttpServer();  // stops, cutting any delayed reply short

    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    int port() const { return port_; }
    std::string origin() const;   // "http://127.0.0.1:<port>"

    // Adds a reply to the queue of (method, path). The path has no query.
    void reply(const std::string &method, const std::string &path, Reply reply);
    // Drops every scripted reply and every recorded request.
    void reset();

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string &method, const std::string &path) const;
    // Waits until at least `count` requests were recorded; false on time-out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The bytes of streamed replies (Reply::streamedBytes) handed to the connections so far:
    // how much of an endless reply a client took before it hung up.
    std::size_t bytesStreamed() const { return streamed_; }

private:
    Reply nextReply(const std::string &method, const std::string &path);
    void record(Request request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, std::deque<Reply>> replies_;
    std::vector<Request> requests_;
    bool stopping_ = false;
    std::atomic<std::size_t> streamed_ = 0;
};
