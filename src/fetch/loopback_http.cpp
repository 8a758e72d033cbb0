#include "fetch/loopback_http.hpp"

#include <curl/curl.h>
#include <mutex>

namespace quorvel::fetch {

// A body beyond the page limit is refused: returning less than was given
// makes the transfer fail with a write error.
static size_t append_body(char* data, size_t size, size_t count, void* sink)
{
    auto& body = *static_cast<std::string*>(sink);
    if (body.size() + size * count > kMaxPageBytes)
        return 0;
    body.append(data, size * count);
    return size * count;
}

Result<std::string> loopback_request(std::string_view method, std::uint16_t port,
    std::string_view path_and_query, std::chrono::milliseconds timeout)
{
    // curl_global_init is not thread-safe; engines of several threads meet here.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return fail("curl_easy_init failed");
    std::string url = fmt::format("http://127.0.0.1:{}{}", port, path_and_query);
    std::string method_text(method);
    std::string body;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        // A status below 400 means the answer had begun: the body failed.
        bool in_body = status > 0 && status < 400;
        return fail(in_body ? ErrorKind::BodyFailed : ErrorKind::Other,
            error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
    }
    return body;
}

} // namespace quorvel::fetch
