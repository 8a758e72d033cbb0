#include "platform/http_client.hpp"

#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace quorvel::platform {

namespace {

struct HandleCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, HandleCleanup>;

CurlHandle new_handle()
{
    // curl_global_init is not thread-safe and must come before any other
    // call; requests of several threads meet here. It is never undone: a
    // thread may still be in a request while the process ends.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

struct Sink {
    const HttpRequest* request = nullptr;
    std::string body;
    std::uint64_t received = 0;
    bool body_started = false;
    std::optional<ErrorKind> why;
};

// libcurl's callbacks have C linkage; static keeps their names out of the
// program's external names, where a namespace cannot hold them.
extern "C" {

// Called by libcurl, a C library: nothing may be thrown through it.
// Returning less than was given ends the transfer with a write error.
static size_t receive_body(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* sink = static_cast<Sink*>(user);
    const HttpRequest& request = *sink->request;
    size_t n = size * count;
    sink->body_started = true;
    if (!request.keep_body && !request.on_body)
        return n;
    if (request.body_limit && sink->received + n > *request.body_limit) {
        sink->why = ErrorKind::BodyTooLarge;
        return 0;
    }
    sink->received += n;
    try {
        if (request.on_body) {
            if (!request.on_body(std::string_view(data, n))) {
                sink->why = ErrorKind::BodyRefused;
                return 0;
            }
        } else {
            sink->body.append(data, n);
        }
    } catch (...) {
        sink->why = ErrorKind::OutOfMemory;
        return 0;
    }
    return n;
}

// libcurl's progress callback, called while the request is under way (at
// least about once a second): non-zero ends the transfer.
static int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    auto* sink = static_cast<Sink*>(user);
    try {
        if (!sink->request->stop_requested())
            return 0;
    } catch (...) { }
    sink->why = ErrorKind::Stopped;
    return 1;
}

} // extern "C"

void set_options(CURL* curl, const HttpRequest& request, Sink& sink, char* error_text)
{
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    if (request.method == "GET")
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // Only web addresses: an address or a redirect never makes us open a
    // local file or speak another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (request.follow_redirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    }
    if (request.no_proxy)
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // No SIGALRM for name look-ups: requests run on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (request.stop_requested) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (!request.user_agent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
}

} // namespace

Result<std::string> http_request(const HttpRequest& request)
{
    CurlHandle curl = new_handle();
    if (!curl)
        return fail(ErrorKind::HttpNoHandle, "curl_easy_init failed");
    Sink sink;
    sink.request = &request;
    char error_text[CURL_ERROR_SIZE] = {};
    set_options(curl.get(), request, sink, error_text);
    CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_OK)
        return std::move(sink.body);

    std::string text
        = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // A failed transfer: the time limit, else a body broken off once a piece
    // of it had arrived, else a failure before any body.
    ErrorKind kind = ErrorKind::Other;
    if (sink.why)
        kind = *sink.why;
    else if (code == CURLE_OPERATION_TIMEDOUT)
        kind = ErrorKind::TimedOut;
    else if (sink.body_started)
        kind = ErrorKind::BodyFailed;
    return std::unexpected(Error(kind, std::move(text)).with_http_status(status));
}

} // namespace quorvel::platform
