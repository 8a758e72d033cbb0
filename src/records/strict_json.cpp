#include "records/strict_json.hpp"

#include <nlohmann/json.hpp>

namespace strict_json {

namespace {

// Builds a Value tree from nlohmann's SAX events without recursion.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    Value root;
    std::string error;

    bool null() override { return put(Value {}); }
    bool boolean(bool value) override
    {
        Value v;
        v.kind = Value::Kind::Bool;
        v.b = value;
        return put(std::move(v));
    }
    bool number_integer(number_integer_t value) override
    {
        Value v;
        if (value < 0) {
            v.kind = Value::Kind::Int;
            v.i = value;
        } else {
            v.kind = Value::Kind::Uint;
            v.u = static_cast<std::uint64_t>(value);
        }
        return put(std::move(v));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        Value v;
        v.kind = Value::Kind::Uint;
        v.u = value;
        return put(std::move(v));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        Value v;
        v.kind = Value::Kind::Float;
        v.d = value;
        return put(std::move(v));
    }
    bool string(string_t& value) override
    {
        Value v;
        v.kind = Value::Kind::String;
        v.s = std::move(value);
        return put(std::move(v));
    }
    bool binary(binary_t&) override { return put(Value {}); }
    bool start_object(std::size_t) override { return open(Value::Kind::Object); }
    bool key(string_t& value) override
    {
        if (dropped_depth_ == 0)
            pending_key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
        const nlohmann::detail::exception& ex) override
    {
        error = fmt::format("JSON 구문 오류(바이트 {}): {}", position, ex.what());
        return false;
    }

private:
    // Containers being filled, innermost last; each with the key under which
    // it goes into its parent object.
    std::vector<std::pair<std::string, Value>> stack_;
    std::string pending_key_;
    int dropped_depth_ = 0; // levels of a too-deep value still open

    bool put(Value value)
    {
        if (dropped_depth_ > 0)
            return true;
        if (stack_.empty()) {
            root = std::move(value);
            return true;
        }
        Value& parent = stack_.back().second;
        if (parent.kind == Value::Kind::Object)
            parent.members.push_back(Member { std::move(pending_key_), std::move(value) });
        else
            parent.items.push_back(std::move(value));
        return true;
    }

    bool open(Value::Kind kind)
    {
        if (dropped_depth_ > 0) {
            ++dropped_depth_;
            return true;
        }
        if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            Value placeholder;
            placeholder.kind = Value::Kind::TooDeep;
            put(std::move(placeholder));
            dropped_depth_ = 1;
            return true;
        }
        Value v;
        v.kind = kind;
        stack_.emplace_back(std::move(pending_key_), std::move(v));
        return true;
    }

    bool close()
    {
        if (dropped_depth_ > 0) {
            --dropped_depth_;
            return true;
        }
        auto [key, value] = std::move(stack_.back());
        stack_.pop_back();
        pending_key_ = std::move(key);
        return put(std::move(value));
    }
};

} // namespace

Result<Value> parse(std::string_view text)
{
    // nlohmann skips a leading byte-order mark; configuration files must not have one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return fail("JSON 구문 오류(바이트 0): 바이트 순서 표시(BOM)는 허용되지 않습니다");
    Builder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        return fail_fmt("JSON 구문 오류: {}", ex.what());
    }
    if (!ok)
        return fail(builder.error.empty() ? std::string("JSON 구문 오류") : builder.error);
    return std::move(builder.root);
}

static std::string escape_pointer_token(std::string_view key)
{
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string pointer_append(std::string_view path, std::string_view key)
{
    return fmt::format("{}/{}", path, escape_pointer_token(key));
}

std::string pointer_append(std::string_view path, std::size_t index)
{
    return fmt::format("{}/{}", path, index);
}

std::string_view kind_name(const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Bool:
        return "불리언";
    case Value::Kind::Int:
    case Value::Kind::Uint:
        return "정수";
    case Value::Kind::Float:
        return "실수";
    case Value::Kind::String:
        return "문자열";
    case Value::Kind::Array:
        return "배열";
    case Value::Kind::Object:
        return "객체";
    case Value::Kind::TooDeep:
        return "너무 깊이 중첩된 값";
    }
    return "값";
}

} // namespace strict_json
