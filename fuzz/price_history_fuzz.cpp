// The history-file reader on arbitrary bytes: it never crashes; what it reads
// survives a write and a second read unchanged; and pushing prices at the
// 64-bit limits onto whatever it read stays within the 2000-point cap.

#include "engine/price_events.hpp"
#include "records/price_history.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    records::PriceHistories histories = records::deserialize_price_histories(text);

    std::string written = records::serialize_price_histories(histories);
    if (written.find_first_of("\n\r\t") != std::string::npos)
        std::abort(); // compact: control characters only ever appear escaped
    if (records::deserialize_price_histories(written) != histories)
        std::abort();

    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (auto& [id, history] : histories) {
        // The read times and prices are anything: the average and the window's
        // cut-off must hold up against them.
        std::int64_t now = history.points.empty() ? 0 : history.points.back().ts;
        for (std::int64_t price : { max, min, std::int64_t { 0 } }) {
            for (bool buy_side : { false, true }) {
                records::PriceHistory copy = history;
                auto events = engine::push(copy, now, price, max, 0.1, buy_side);
                if (events.size() > 2 || copy.points.size() > records::PriceHistory::kMaxPoints)
                    std::abort();
                engine::push(copy, now, price, min, 0.1, buy_side);
            }
        }
    }
    return 0;
}
