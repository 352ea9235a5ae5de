#include "FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string FakeHttpServer::Request::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

bool FakeHttpServer::Request::hasHeader(const std::string &name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return equalsIgnoringCase(h.first, name); });
}

std::string FakeHttpServer::Request::param(const std::string &name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

FakeHttpServer::FakeHttpServer()
    : server_(std::make_unique<httplib::Server>())
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        Request recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        if (auto q = req.target.find('?'); q != std::string::npos)
            recorded.query = req.target.substr(q + 1);
        recorded.params.insert(req.params.begin(), req.params.end());
        recorded.headers.insert(req.headers.begin(), req.headers.end());
        recorded.body = req.body;
        const std::string method = req.method, path = req.path;
        record(std::move(recorded));

        Reply reply = nextReply(method, path);
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
        }
        res.status = reply.status;
        std::string contentType = "application/json";
        for (const auto &[name, value] : reply.headers) {
            if (equalsIgnoringCase(name, "Content-Type"))
                contentType = value;
            else
                res.set_header(name, value);
        }
        if (method != "HEAD")
            res.set_content(reply.body, contentType);
    };
    const char *pattern = R"(.*)";
    server_->Get(pattern, handler);
    server_->Post(pattern, handler);
    server_->Put(pattern, handler);
    server_->Patch(pattern, handler);
    server_->Delete(pattern, handler);
    server_->Options(pattern, handler);
    // HEAD is answered through the GET route by httplib; the handler sees method "HEAD".

    // One request per connection: an idle keep-alive connection would hold the server's
    // shutdown for the whole keep-alive time-out (5 s) at the end of every test.
    server_->set_keep_alive_max_count(1);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("FakeHttpServer: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so do not hand out a server before it.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string FakeHttpServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::reply(const std::string &method, const std::string &path, Reply reply)
{
    std::lock_guard lock(mutex_);
    replies_[{method, path}].push_back(std::move(reply));
}

void FakeHttpServer::reset()
{
    std::lock_guard lock(mutex_);
    replies_.clear();
    requests_.clear();
}

FakeHttpServer::Reply FakeHttpServer::nextReply(const std::string &method, const std::string &path)
{
    std::lock_guard lock(mutex_);
    auto it = replies_.find({method, path});
    if (it == replies_.end() && method == "HEAD")
        it = replies_.find({"GET", path});
    if (it == replies_.end() || it->second.empty()) {
        Reply notFound;
        notFound.status = 404;
        notFound.body = R"({"error":"no scripted reply"})";
        return notFound;
    }
    Reply reply = it->second.front();
    if (it->second.size() > 1)
        it->second.pop_front();
    return reply;
}

void FakeHttpServer::record(Request request)
{
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests(const std::string &method, const std::string &path) const
{
    std::lock_guard lock(mutex_);
    std::vector<Request> matching;
    for (const Request &r : requests_) {
        if (r.method == method && r.path == path)
            matching.push_back(r);
    }
    return matching;
}

bool FakeHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}
