#include "fetch/devtools.hpp"

namespace fetch {

using Clock = std::chrono::steady_clock;

// The reply to `id`, when `text` is one: a JSON object whose "id" is a
// non-negative integer equal to it.
static std::optional<nlohmann::json> reply_for(const std::string& text, std::uint64_t id)
{
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::nullopt;
    auto found = message.find("id");
    if (found == message.end() || !found->is_number_integer())
        return std::nullopt;
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() != id)
            return std::nullopt;
    } else if (found->get<std::int64_t>() < 0
        || static_cast<std::uint64_t>(found->get<std::int64_t>()) != id) {
        return std::nullopt;
    }
    return message;
}

Result<nlohmann::json> cdp_call(DevToolsConnection& socket, std::uint64_t& next_id,
    std::string_view method, const nlohmann::json& params, std::chrono::seconds timeout,
    const std::atomic<bool>* stop)
{
    const std::uint64_t id = next_id++;
    // Members in the order id, method, params (nlohmann objects sort keys).
    std::string command = fmt::format(R"({{"id":{},"method":{},"params":{}}})", id,
        nlohmann::json(std::string(method))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (auto sent = socket.send_text(command); !sent)
        return fail_fmt("CDP 전송 실패: {}", sent.error().message());

    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto incoming = socket.read_message();
        if (!incoming)
            return fail_fmt("CDP 수신 실패: {}", incoming.error().message());
        if (incoming->kind == DevToolsMessage::Kind::Text) {
            if (auto reply = reply_for(incoming->text, id)) {
                if (auto error = reply->find("error"); error != reply->end())
                    return fail_fmt("CDP 오류: {}",
                        error->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                auto result = reply->find("result");
                return result == reply->end() ? nlohmann::json() : *result;
            }
        }
        if (Clock::now() >= deadline)
            return fail("CDP 응답 타임아웃");
        if (stop != nullptr && stop->load())
            return fail(std::string(kRenderStoppedMessage));
    }
}

Result<nlohmann::json> cdp_evaluate(DevToolsConnection& socket, std::uint64_t& next_id,
    std::string_view expression, std::chrono::seconds timeout, const std::atomic<bool>* stop)
{
    nlohmann::json params = nlohmann::json::object();
    params["expression"] = std::string(expression);
    params["returnByValue"] = true;
    auto result = TRY(cdp_call(socket, next_id, "Runtime.evaluate", params, timeout, stop));
    static const nlohmann::json::json_pointer value_path("/result/value");
    if (!result.is_object() || !result.contains(value_path))
        return nlohmann::json();
    return result.at(value_path);
}

} // namespace fetch
