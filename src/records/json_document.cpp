#include "records/json_document.hpp"

#include "core/limits.hpp"
#include "core/text.hpp"
#include "records/json_writer.hpp"
#include "records/strict_json.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace quorvel::records {

using nlohmann::json;

namespace {

// A record that reads no key: the parse checks the whole text and skips
// every value unbuilt, at any depth.
constexpr strict_json::Shape kNothingRead { strict_json::Shape::Kind::Record, {}, nullptr };

} // namespace

Result<json> parse_json_document(std::string_view text)
{
    // The record readers' own parse judges the text, so a file they read is
    // a document here and one they refuse fails with their message.
    if (auto judged = strict_json::parse(text, &kNothingRead); !judged)
        return std::unexpected(std::move(judged).error());
    // nlohmann's parser and the value it builds keep their nesting in
    // vectors of their own, and its values are destroyed without recursion.
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        return fail_fmt("JSON 구문 오류: {}", e.what());
    }
}

Result<std::string> write_json_document(const json& document)
{
    JsonWriter writer(JsonWriter::Layout::Pretty);
    // The containers being written, innermost last, each with where it is.
    struct Open {
        const json* container;
        json::const_iterator next;
    };
    std::vector<Open> open;
    const json* value = &document;
    for (;;) {
        if (value != nullptr) {
            switch (value->type()) {
            case json::value_t::object:
                writer.begin_object();
                open.push_back(Open { value, value->cbegin() });
                break;
            case json::value_t::array:
                writer.begin_array();
                open.push_back(Open { value, value->cbegin() });
                break;
            case json::value_t::string: {
                const auto& text = value->get_ref<const json::string_t&>();
                if (!is_valid_utf8(text))
                    return fail("유효하지 않은 UTF-8 문자열");
                writer.string(text);
                break;
            }
            case json::value_t::boolean:
                writer.boolean(value->get<bool>());
                break;
            case json::value_t::number_integer:
                writer.integer(value->get<std::int64_t>());
                break;
            case json::value_t::number_unsigned:
                writer.unsigned_integer(value->get<std::uint64_t>());
                break;
            case json::value_t::number_float:
                writer.number(value->get<double>());
                break;
            case json::value_t::null:
            case json::value_t::binary:
            case json::value_t::discarded:
                writer.null();
                break;
            }
            value = nullptr;
        }
        if (open.empty())
            break;
        Open& top = open.back();
        if (top.next == top.container->cend()) {
            if (top.container->is_object())
                writer.end_object();
            else
                writer.end_array();
            open.pop_back();
            continue;
        }
        if (top.container->is_object()) {
            if (!is_valid_utf8(top.next.key()))
                return fail("유효하지 않은 UTF-8 문자열");
            writer.key(top.next.key());
        }
        value = &*top.next;
        ++top.next;
        // Indentation grows with depth: a value a few thousand levels deep
        // fills more than a reader reads. The writing stops there.
        if (writer.text().size() > kMaxPageBytes)
            return fail_fmt("파일이 너무 큽니다(최대 {} MiB)", kMaxPageBytes / (1024 * 1024));
    }
    if (writer.text().size() > kMaxPageBytes)
        return fail_fmt("파일이 너무 큽니다(최대 {} MiB)", kMaxPageBytes / (1024 * 1024));
    return writer.take();
}

} // namespace quorvel::records
