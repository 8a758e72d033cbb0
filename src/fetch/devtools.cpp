#include "fetch/devtools.hpp"

#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel::fetch {

using Clock = std::chrono::steady_clock;

// Whether `message` is the reply to `id`: a JSON object whose "id" is a
// non-negative integer equal to it.
static bool is_reply_to(const nlohmann::json& message, std::uint64_t id)
{
    auto found = message.find("id");
    if (found == message.end() || !found->is_number_integer())
        return false;
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>() == id;
    return found->get<std::int64_t>() >= 0
        && static_cast<std::uint64_t>(found->get<std::int64_t>()) == id;
}

// The type of the dialog a Page.javascriptDialogOpening event announces.
static std::optional<std::string> opened_dialog_type(const nlohmann::json& message)
{
    auto method = message.find("method");
    if (method == message.end() || *method != "Page.javascriptDialogOpening")
        return std::nullopt;
    auto params = message.find("params");
    if (params == message.end() || !params->is_object())
        return std::string();
    return params->value("type", std::string());
}

static Result<void> send_command(DevToolsConnection& socket, std::uint64_t id,
    std::string_view method, const nlohmann::json& params)
{
    // Members in the order id, method, params (nlohmann objects sort keys).
    std::string command = fmt::format(R"({{"id":{},"method":{},"params":{}}})", id,
        nlohmann::json(std::string(method))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (auto sent = socket.send_text(command); !sent)
        return fail_fmt("CDP 전송 실패: {}", sent.error().message());
    return {};
}

Result<nlohmann::json> cdp_call(DevToolsConnection& socket, std::uint64_t& next_id,
    std::string_view method, const nlohmann::json& params, std::chrono::seconds timeout,
    const std::atomic<bool>* stop)
{
    const std::uint64_t id = next_id++;
    TRY_VOID(send_command(socket, id, method, params));

    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto incoming = socket.read_message();
        if (!incoming)
            return fail_fmt("CDP 수신 실패: {}", incoming.error().message());
        if (incoming->kind == DevToolsMessage::Kind::Text) {
            nlohmann::json message = nlohmann::json::parse(incoming->text, nullptr, false);
            if (message.is_object() && is_reply_to(message, id)) {
                if (auto error = message.find("error"); error != message.end())
                    return fail_fmt("CDP 오류: {}",
                        error->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                auto result = message.find("result");
                return result == message.end() ? nlohmann::json() : *result;
            }
            if (message.is_object()) {
                if (auto dialog = opened_dialog_type(message)) {
                    // While a dialog is open the page's script stands still and
                    // no evaluation replies: close it at once, without waiting
                    // for the reply (skipped like any other message). A page
                    // that asks before it is left is left, so the next
                    // navigation goes ahead; every other dialog is dismissed.
                    nlohmann::json answer = nlohmann::json::object();
                    answer["accept"] = *dialog == "beforeunload";
                    TRY_VOID(
                        send_command(socket, next_id++, "Page.handleJavaScriptDialog", answer));
                }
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

} // namespace quorvel::fetch
