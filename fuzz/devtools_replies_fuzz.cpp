// Feeds arbitrary browser traffic to the DevTools client: whatever arrives,
// a command ends with its reply's result or an error, never a crash or hang.
// The same bytes are read as a DevToolsActivePort file.

#include "fetch/devtools.hpp"
#include "fetch/edge_session.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

using namespace quorvel;

namespace {

class ScriptedConnection final : public fetch::DevToolsConnection {
public:
    explicit ScriptedConnection(FuzzedDataProvider& data)
        : data_(data)
    { }
    Result<void> send_text(const std::string&) override
    {
        if (data_.remaining_bytes() > 0 && data_.ConsumeIntegralInRange<int>(0, 15) == 0)
            return fail("send failed");
        return {};
    }
    Result<fetch::DevToolsMessage> read_message() override
    {
        if (data_.remaining_bytes() == 0)
            return fail("closed");
        fetch::DevToolsMessage message;
        switch (data_.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            message.kind = fetch::DevToolsMessage::Kind::TimedOut;
            break;
        case 1:
            message.kind = fetch::DevToolsMessage::Kind::Other;
            message.text = data_.ConsumeRandomLengthString(256);
            break;
        default:
            message.kind = fetch::DevToolsMessage::Kind::Text;
            message.text = data_.ConsumeRandomLengthString(4096);
        }
        return message;
    }

private:
    FuzzedDataProvider& data_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    (void)fetch::parse_devtools_port(std::string_view(reinterpret_cast<const char*>(bytes), size));
    FuzzedDataProvider data(bytes, size);
    // Ids 1 and 2 come first, so small inputs can hold the reply.
    std::uint64_t next_id = data.ConsumeBool() ? 1 : data.ConsumeIntegral<std::uint64_t>();
    ScriptedConnection socket(data);
    using namespace std::chrono_literals;
    while (data.remaining_bytes() > 0) {
        if (data.ConsumeBool())
            (void)fetch::cdp_call(
                socket, next_id, "Page.navigate", { { "url", "about:blank" } }, 5s);
        else
            (void)fetch::cdp_evaluate(socket, next_id, "document.readyState", 5s);
    }
    return 0;
}
