#include "update/maker_http.hpp"

#include <cstdint>
#include <curl/curl.h>
#include <fmt/format.h>
#include <mutex>

namespace quorvel::update {

namespace maker_http {

namespace {

struct Sink {
    std::string body;
    std::uint64_t received = 0;
    const Request* request = nullptr;
    bool body_started = false;
    bool over_limit = false;
    bool refused = false;
    bool out_of_memory = false;
};

// Called by curl, a C library: nothing may be thrown through it.
size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    sink->body_started = true;
    if (!sink->request->keep_body)
        return n;
    if (sink->request->body_limit && sink->received + n > *sink->request->body_limit) {
        sink->over_limit = true;
        return 0; // aborts the transfer
    }
    sink->received += n;
    try {
        if (sink->request->on_body) {
            if (!sink->request->on_body(std::string_view(data, n))) {
                sink->refused = true;
                return 0;
            }
        } else {
            sink->body.append(data, n);
        }
    } catch (...) {
        sink->out_of_memory = true;
        return 0;
    }
    return n;
}

} // namespace

Result<std::string> get(const Request& request)
{
    // Once per process and never undone: the detached ping thread may still
    // use curl while the process ends.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return fail("curl_easy_init 실패");
    Sink sink;
    sink.request = &request;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only web addresses: a manifest or a redirect never makes us open a
    // local file or speak another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "quorvel");
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return std::move(sink.body);

    if (sink.over_limit)
        return fail(
            ErrorKind::BodyFailed, fmt::format("본문이 {}바이트를 넘습니다", *request.body_limit));
    if (sink.refused)
        return fail(ErrorKind::BodyFailed, "본문 처리 중단");
    if (sink.out_of_memory)
        return fail(ErrorKind::BodyFailed, "메모리 부족");
    std::string why
        = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
    // A connection lost while the body arrived is a failed read of the body;
    // the time limit always counts as a failed request.
    bool in_body = sink.body_started && code != CURLE_OPERATION_TIMEDOUT;
    return fail(in_body ? ErrorKind::BodyFailed : ErrorKind::Other, std::move(why));
}

} // namespace maker_http

} // namespace quorvel::update
