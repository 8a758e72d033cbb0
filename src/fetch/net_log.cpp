#include "fetch/net_log.hpp"

#include "fetch/page_failure.hpp"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel::fetch {

namespace {

// The network error of a cancelled request: a navigation that another one
// replaced, or the browser's own end.
constexpr int kAborted = -3;
constexpr int kPhaseBegin = 1;

// The numbers that this log gives the events and errors it names.
struct LogConstants {
    std::optional<int> request_alive;
    std::optional<int> start_job;
    std::optional<int> response_headers;
    std::map<int, std::string> net_errors;
};

// What the log tells of one main-document request so far.
struct MainRequest {
    /// The URL of its last job: after a redirect, where it was sent.
    std::string url;
    /// The status of its last response.
    std::optional<int> status;
    /// How many redirects it followed.
    int redirects = 0;
    int net_error = 0;
    bool ended = false;
    /// Its last response is an attachment: a file to save, not a page.
    bool attachment = false;
};

// The number of redirects after which the browser gives up on a page.
constexpr int kRedirectLimit = 20;
constexpr int kPhaseEnd = 2;

bool is_redirect(int status)
{
    return status >= 300 && status < 400;
}

LogConstants read_constants(const nlohmann::json& constants)
{
    LogConstants read;
    auto types = constants.find("logEventTypes");
    if (types != constants.end() && types->is_object()) {
        auto number = [&](const char* name) -> std::optional<int> {
            auto found = types->find(name);
            if (found == types->end() || !found->is_number_integer())
                return std::nullopt;
            return found->get<int>();
        };
        read.request_alive = number("REQUEST_ALIVE");
        read.start_job = number("URL_REQUEST_START_JOB");
        read.response_headers = number("HTTP_TRANSACTION_READ_RESPONSE_HEADERS");
    }
    auto errors = constants.find("netError");
    if (errors != constants.end() && errors->is_object()) {
        for (const auto& [name, code] : errors->items())
            if (code.is_number_integer())
                read.net_errors[code.get<int>()] = name;
    }
    return read;
}

// The status of a response's first header line, "HTTP/1.1 503 …".
std::optional<int> status_of(const nlohmann::json& params)
{
    auto headers = params.find("headers");
    if (headers == params.end() || !headers->is_array() || headers->empty()
        || !headers->front().is_string())
        return std::nullopt;
    std::string_view line = headers->front().get_ref<const std::string&>();
    std::size_t space = line.find(' ');
    if (!line.starts_with("HTTP/") || space == std::string_view::npos)
        return std::nullopt;
    int status = 0;
    auto [end, ec] = std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    if (ec != std::errc())
        return std::nullopt;
    return status;
}

// Whether a response's headers hold "Content-Disposition: attachment…"
// (names and the disposition type in any case).
bool is_attachment(const nlohmann::json& params)
{
    auto headers = params.find("headers");
    if (headers == params.end() || !headers->is_array())
        return false;
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    };
    for (const auto& header : *headers) {
        if (!header.is_string())
            continue;
        std::string line = lower(header.get_ref<const std::string&>());
        std::string_view rest = line;
        if (!rest.starts_with("content-disposition:"))
            continue;
        rest.remove_prefix(std::string_view("content-disposition:").size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.starts_with("attachment")
            && (rest.size() == 10 || rest[10] == ';' || rest[10] == ' ' || rest[10] == '\t'))
            return true;
    }
    return false;
}

class NetLogReader {
public:
    void read_line(std::string_view line)
    {
        while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with(R"({"constants":)")) {
            // The first line opens the log's object and holds its constants.
            nlohmann::json head = nlohmann::json::parse(std::string(line) + "}", nullptr, false);
            if (head.is_object() && head["constants"].is_object())
                constants_ = read_constants(head["constants"]);
            return;
        }
        if (!line.starts_with('{') || !constants_.start_job)
            return;
        nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        try {
            if (event.is_object())
                read_event(event);
        } catch (const nlohmann::json::exception&) {
            // An event with members of unexpected types tells nothing.
        }
    }

    std::optional<std::string> final_url() const
    {
        if (!last_main_ || requests_.at(*last_main_).url.empty())
            return std::nullopt;
        return requests_.at(*last_main_).url;
    }

    Result<void> outcome() const
    {
        if (!last_main_)
            return {};
        const MainRequest& request = requests_.at(*last_main_);
        if (request.status)
            TRY_VOID(check_document_status(*request.status));
        if (request.status && !is_redirect(*request.status))
            return request.attachment ? page_open_failed(kDownloadAnswerCause) : Result<void> {};
        if (request.net_error < 0 && request.net_error != kAborted)
            return page_open_failed(net_error_name(request.net_error));
        // The browser stopped following redirects without an error of the
        // network: a redirect loop, which it ends above the network.
        if (request.status && (request.ended || request.net_error == kAborted))
            return page_open_failed(request.redirects >= kRedirectLimit
                    ? std::string("net::ERR_TOO_MANY_REDIRECTS")
                    : fmt::format("HTTP {}", *request.status));
        return {};
    }

private:
    std::string net_error_name(int net_error) const
    {
        auto name = constants_.net_errors.find(net_error);
        if (name == constants_.net_errors.end())
            return fmt::format("net 오류 {}", net_error);
        return "net::" + name->second;
    }

    void read_event(const nlohmann::json& event)
    {
        auto type = event.find("type");
        auto source = event.find("source");
        if (type == event.end() || !type->is_number_integer() || source == event.end()
            || !source->is_object())
            return;
        auto source_id = source->find("id");
        if (source_id == source->end() || !source_id->is_number_integer())
            return;
        const auto id = source_id->get<std::int64_t>();
        nlohmann::json params = event.value("params", nlohmann::json::object());
        if (params.is_null())
            params = nlohmann::json::object();
        if (!params.is_object())
            return;
        if (*type == *constants_.start_job && event.value("phase", 0) == kPhaseBegin
            && params.value("request_type", "") == "main frame") {
            // A redirect starts a new job in the same request.
            if (last_main_ != id)
                requests_[id] = MainRequest {};
            last_main_ = id;
            if (auto url = params.find("url"); url != params.end() && url->is_string())
                requests_[id].url = url->get<std::string>();
        }
        auto request = requests_.find(id);
        if (request == requests_.end())
            return;
        MainRequest& main = request->second;
        if (constants_.response_headers && *type == *constants_.response_headers) {
            if (auto status = status_of(params)) {
                main.status = status;
                main.redirects += is_redirect(*status) ? 1 : 0;
                main.attachment = is_attachment(params);
            }
        }
        if (constants_.request_alive && *type == *constants_.request_alive
            && event.value("phase", 0) == kPhaseEnd)
            main.ended = true;
        if (auto error = params.find("net_error");
            error != params.end() && error->is_number_integer())
            main.net_error = error->get<int>();
    }

    LogConstants constants_;
    std::map<std::int64_t, MainRequest> requests_;
    std::optional<std::int64_t> last_main_;
};

} // namespace

static NetLogReader read_net_log(std::string_view net_log)
{
    NetLogReader reader;
    while (!net_log.empty()) {
        std::size_t end = net_log.find('\n');
        reader.read_line(net_log.substr(0, end));
        if (end == std::string_view::npos)
            break;
        net_log.remove_prefix(end + 1);
    }
    return reader;
}

Result<void> check_main_document(std::string_view net_log)
{
    return read_net_log(net_log).outcome();
}

std::optional<std::string> main_document_url(std::string_view net_log)
{
    return read_net_log(net_log).final_url();
}

} // namespace quorvel::fetch
