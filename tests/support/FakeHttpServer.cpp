/*
 * Runs an httplib server on its own thread, keeps a copy of each request it handles and answers
 * from queues of scripted replies. A pre-routing hook disguises multipart requests so their bodies
 * arrive raw; the shared route handler then restores the type, splits the parts, records the
 * request and only afterwards picks a reply, sent whole, repeated or byte by byte. Test and server
 * threads share the replies, the requests and the stop flag under one mutex. One condition
 * variable wakes both tests waiting for requests and replies being held back.
 */
#include "FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// The size check comes first because std::equal reads as many characters of `b` as `a` has. The
// casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// httplib splits multipart bodies itself and then keeps nothing of the raw bytes. A pre-routing
// handler hides the type under this header, so the body is read whole; the handler puts it back.
const char *const kHiddenContentType = "X-Fake-Multipart-Content-Type";

// `multipart/form-data; boundary="xyz"; charset=utf-8` is cut after the 9 characters of
// `boundary=`, then at the semicolon, then loses its quotes, leaving `xyz`.
std::string boundaryOf(const std::string &contentType)
{
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos)
        return {};
    std::string boundary = contentType.substr(at + 9);
    if (const auto end = boundary.find(';'); end != std::string::npos)
        boundary.resize(end);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

// The value of `key="..."` in a Content-Disposition header; empty when absent.
std::string dispositionValue(const std::string &disposition, const std::string &key)
{
    // The leading "; " keeps a search for `name` from matching inside `filename`: `form-data;
    // filename="a.txt"` has no `; name="`, so its name is empty.
    const std::string needle = "; " + key + "=\"";
    const auto at = disposition.find(needle);
    if (at == std::string::npos)
        return {};
    const auto start = at + needle.size();
    const auto end = disposition.find('"', start);
    return end == std::string::npos ? std::string() : disposition.substr(start, end - start);
}

} // namespace

bool FakeHttpServer::parseMultipart(const std::string &body, const std::string &boundary,
                                    std::vector<Part> &parts, std::string &error)
{
    parts.clear();
    if (boundary.empty()) {
        error = "no boundary";
        return false;
    }
    const std::string delimiter = "--" + boundary;
    if (body.compare(0, delimiter.size() + 2, delimiter + "\r\n") != 0) {
        error = "body does not begin with the boundary";
        return false;
    }
    std::size_t pos = delimiter.size() + 2;
    // The line end before a delimiter belongs to the delimiter, not to the content. With boundary
    // `B`, the first part starts at offset 5, after `--B` and its CRLF, and content `abc` followed
    // by CRLF and `--B` yields exactly `abc`.
    const std::string next = "\r\n" + delimiter;
    while (true) {
        const auto headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string::npos) {
            error = "part without a blank line after its headers";
            return false;
        }
        Part part;
        // The last header's line end is also the start of the blank-line mark, so `end` equals
        // headersEnd there and the step of 2 ends the loop.
        for (std::size_t line = pos; line < headersEnd;) {
            auto end = body.find("\r\n", line);
            if (end == std::string::npos || end > headersEnd)
                end = headersEnd;
            const std::string text = body.substr(line, end - line);
            const auto colon = text.find(':');
            if (colon == std::string::npos) {
                error = "header line without a colon: " + text;
                return false;
            }
            std::string value = text.substr(colon + 1);
            // For a value of nothing but spaces the search gives npos, and erasing that many
            // characters leaves it empty.
            value.erase(0, value.find_first_not_of(' '));
            part.headers.emplace(text.substr(0, colon), value);
            line = end + 2;
        }
        const std::string disposition = part.header("Content-Disposition");
        if (disposition.rfind("form-data", 0) != 0) {
            error = "part without a form-data Content-Disposition";
            return false;
        }
        part.name = dispositionValue(disposition, "name");
        part.filename = dispositionValue(disposition, "filename");
        const auto contentStart = headersEnd + 4;
        // The search starts right at the content, so a part with an empty body matches at once and
        // gets a zero-length body.
        const auto contentEnd = body.find(next, contentStart);
        if (contentEnd == std::string::npos) {
            error = "part without a closing boundary";
            return false;
        }
        part.body = body.substr(contentStart, contentEnd - contentStart);
        parts.push_back(std::move(part));
        pos = contentEnd + next.size();
        // The closing mark must be the last four bytes. Anything after it fails this test and then
        // the next one, since `--` is not a line end, so trailing text is rejected.
        if (body.compare(pos, 4, "--\r\n") == 0 && pos + 4 == body.size())
            return true;
        if (body.compare(pos, 2, "\r\n") != 0) {
            error = "boundary followed by neither a line end nor the closing \"--\"";
            parts.clear();
            return false;
        }
        pos += 2;
    }
}

std::string FakeHttpServer::Part::header(const std::string &name) const
{
    // The map orders its keys case-sensitively, so its own find() would miss `content-type` when
    // asked for `Content-Type`; hence the scan.
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

// The pointer leads into this Request's own `parts`. As requests() hands out copies, keep the copy
// in a variable for as long as the pointer is used.
const FakeHttpServer::Part *FakeHttpServer::Request::part(const std::string &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

std::string FakeHttpServer::Request::bearer() const
{
    const std::string value = header("Authorization");
    // The scheme must be spelt exactly `Bearer` with one space; the 7 characters skipped are that
    // prefix.
    return value.rfind("Bearer ", 0) == 0 ? value.substr(7) : std::string();
}

std::string FakeHttpServer::Request::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one not sent, which header() cannot.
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
        for (const auto &[name, value] : req.headers) {
            // For a disguised request the hidden header is recorded as Content-Type and the
            // placeholder type is dropped, so tests see just what the client sent. Without the
            // hidden header, Content-Type is recorded unchanged.
            if (equalsIgnoringCase(name, kHiddenContentType))
                recorded.headers.emplace("Content-Type", value);
            else if (!equalsIgnoringCase(name, "Content-Type") || !req.has_header(kHiddenContentType))
                recorded.headers.emplace(name, value);
        }
        recorded.body = req.body;
        // A malformed body is noted in multipartError and still gets its scripted reply.
        if (recorded.header("Content-Type").rfind("multipart/form-data", 0) == 0) {
            parseMultipart(recorded.body, boundaryOf(recorded.header("Content-Type")), recorded.parts,
                           recorded.multipartError);
        }
        const std::string method = req.method, path = req.path;
        // Recording comes before any delay, so waitForRequests() can return while the client is
        // still waiting for its answer.
        record(std::move(recorded));

        Reply reply = nextReply(method, path);
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            // The wait releases the mutex, so other requests go on meanwhile. A newly recorded
            // request also wakes it, but the predicate sends it back to wait out the rest.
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
        // Streaming wins when a reply sets both streamedBytes and trickle. HEAD matches none of
        // the three branches and gets only the status and headers.
        if (method != "HEAD" && reply.streamedBytes > 0 && !reply.body.empty()) {
            // The provider runs after this handler has returned, so it owns a copy of the reply
            // and shares the counter. Whole bodies are sent: 4 bytes with streamedBytes 10 go out
            // three times, 12 bytes in all.
            auto sent = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(contentType, [this, reply, sent](std::size_t, httplib::DataSink &sink) {
                if (*sent >= reply.streamedBytes) {
                    sink.done();
                    return true;
                }
                *sent += reply.body.size();
                if (!sink.write(reply.body.data(), reply.body.size()))
                    return false;
                streamed_ += reply.body.size();
                return true;
            });
        } else if (method != "HEAD" && reply.trickle.count() > 0 && !reply.body.empty()) {
            auto sent = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(contentType, [this, reply, sent](std::size_t, httplib::DataSink &sink) {
                if (*sent >= reply.body.size()) {
                    sink.done();
                    return true;
                }
                // The first byte skips the wait: 3 bytes with a trickle of 100 ms leave at about
                // 0, 100 and 200 ms. Shutdown ends the wait and returns false, which breaks the
                // reply off.
                if (*sent > 0) {
                    std::unique_lock lock(mutex_);
                    if (changed_.wait_for(lock, reply.trickle, [this] { return stopping_; }))
                        return false;
                }
                if (!sink.write(reply.body.data() + *sent, 1))
                    return false;
                ++*sent;
                ++streamed_;
                return true;
            });
        } else if (method != "HEAD") {
            res.set_content(reply.body, contentType);
        }
    };
    // Matches any path, so unscripted requests are recorded too and get their 404 from
    // nextReply().
    const char *pattern = R"(.*)";
    server_->Get(pattern, handler);
    server_->Post(pattern, handler);
    server_->Put(pattern, handler);
    server_->Patch(pattern, handler);
    server_->Delete(pattern, handler);
    server_->Options(pattern, handler);
    // HEAD is answered through the GET route by httplib; the handler sees method "HEAD".

    server_->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // The request object is the server's own (non-const) one; see kHiddenContentType.
        auto &request = const_cast<httplib::Request &>(req);
        // Copied by value because the loop below erases the header it came from.
        const std::string type = request.get_header_value("Content-Type");
        if (type.rfind("multipart/form-data", 0) == 0) {
            for (auto it = request.headers.begin(); it != request.headers.end();) {
                it = equalsIgnoringCase(it->first, "Content-Type") ? request.headers.erase(it) : std::next(it);
            }
            request.headers.emplace(kHiddenContentType, type);
            request.headers.emplace("Content-Type", "application/octet-stream");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // One request per connection: an idle keep-alive connection would hold the server's
    // shutdown for the whole keep-alive time-out (5 s) at the end of every test.
    server_->set_keep_alive_max_count(1);

    // Binding here, before the thread starts, makes the port known when the constructor returns,
    // and a failure throws while there is no running thread to join.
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
        // Setting the flag under the mutex means a reply cannot check it, miss the notification
        // and then sleep its full delay. This must precede the join, because held-back replies
        // keep the server's threads busy.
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
    // The bytesStreamed() count is not cleared; it runs over the server's whole life.
    std::lock_guard lock(mutex_);
    replies_.clear();
    requests_.clear();
}

FakeHttpServer::Reply FakeHttpServer::nextReply(const std::string &method, const std::string &path)
{
    std::lock_guard lock(mutex_);
    // HEAD without a queue of its own draws from GET's, using up its replies as a GET would.
    auto it = replies_.find({method, path});
    if (it == replies_.end() && method == "HEAD")
        it = replies_.find({"GET", path});
    if (it == replies_.end() || it->second.empty()) {
        Reply notFound;
        notFound.status = 404;
        notFound.body = R"({"error":"no scripted reply"})";
        return notFound;
    }
    // The last reply stays in the queue even after use. If A was the only one and has been served,
    // adding B gives A once more and then B; call reset() first to avoid that.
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

// Both must match exactly, and `path` is compared without a query.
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
    // Requests recorded before the call count too, so `count` is the total since construction or
    // the last reset(), not the number of new ones.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}
