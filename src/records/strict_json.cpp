#include "records/strict_json.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::records {

namespace strict_json {

namespace {

// What a list of strings falls back to at its first item that is no string:
// its items are then kept as values, for the reader to name the wrong one.
constexpr Shape kScalar { Shape::Kind::Scalar, {}, nullptr };
constexpr Shape kScalarList { Shape::Kind::List, {}, &kScalar };

// What is wrong, in words, for a syntax error that nlohmann describes in
// English (its message names its exception class, line and column, and the
// tokens it expected): the byte offset beside it says where.
std::string_view syntax_problem(std::string_view what)
{
    struct Known {
        std::string_view english;
        std::string_view words;
    };
    static constexpr Known known[] = {
        { "unexpected end of input", "내용이 중간에 끝납니다" },
        { "missing closing quote", "문자열이 닫히지 않은 채 끝납니다" },
        { "invalid string", "잘못된 문자열입니다" },
        { "invalid number", "잘못된 숫자입니다" },
        { "invalid literal", "알 수 없는 값입니다" },
        { "expected end of input", "값 뒤에 다른 내용이 있습니다" },
        { "unexpected", "이 자리에 올 수 없는 기호입니다" },
    };
    for (const auto& k : known) {
        if (what.find(k.english) != std::string_view::npos)
            return k.words;
    }
    return "형식이 맞지 않습니다";
}

// Builds a Value tree from nlohmann's SAX events without recursion. With a
// shape, values no reader reads are skipped as their events arrive, so they
// cost no memory.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Builder(const Shape* shape)
        : root_shape_(shape)
    { }

    Value root;
    std::string error;
    /// Which bracket of the text (1 for the first '[' or '{') opened a level
    /// of a kept value beyond kMaxNesting; 0 when none did.
    std::size_t too_deep_opener = 0;

    bool null() override { return put(Value {}); }
    bool binary(binary_t&) override { return put(Value {}); }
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
        if (dropped_depth_ == 0 && !stack_.empty() && stack_.back().value.kind == Value::Kind::Array
            && stack_.back().shape != nullptr && stack_.back().shape->kind == Shape::Kind::Strings) {
            Contents& contents = stack_.back().value.fill();
            if (!contents.strings)
                contents.strings = std::make_unique<std::deque<std::string>>();
            contents.strings->push_back(std::move(value));
            return true;
        }
        if (skipping())
            return true; // a skipped string is not copied
        Value v;
        v.kind = Value::Kind::String;
        v.s = std::move(value);
        return put_checked(std::move(v));
    }
    bool start_object(std::size_t) override { return open(Value::Kind::Object); }
    bool key(string_t& value) override
    {
        if (dropped_depth_ > 0)
            return true;
        const Shape* shape = stack_.back().shape;
        pending_keep_ = true;
        pending_shape_ = nullptr;
        if (shape != nullptr) {
            switch (shape->kind) {
            case Shape::Kind::Record:
                pending_keep_ = false;
                for (const Field& field : shape->fields) {
                    if (field.key == value) {
                        pending_keep_ = true;
                        pending_shape_ = field.shape;
                        break;
                    }
                }
                break;
            case Shape::Kind::Map:
                pending_shape_ = shape->element;
                break;
            case Shape::Kind::List:
            case Shape::Kind::Strings:
            case Shape::Kind::Scalar:
                // An object where a list or a scalar belongs: its reader
                // names the kind only.
                pending_keep_ = false;
                break;
            }
        }
        if (pending_keep_)
            pending_key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
        const nlohmann::detail::exception& ex) override
    {
        error = fmt::format("JSON 구문 오류(바이트 {}): {}", position, syntax_problem(ex.what()));
        return false;
    }

private:
    // A container being filled, with the key under which it goes into its
    // parent object and the shape its items are read with.
    struct Frame {
        std::string key;
        Value value;
        const Shape* shape = nullptr;
    };

    const Shape* root_shape_;
    std::vector<Frame> stack_; // innermost last
    std::string pending_key_;
    const Shape* pending_shape_ = nullptr; // of the value after the last key
    bool pending_keep_ = true; // whether that value is kept
    int dropped_depth_ = 0; // levels of a skipped or too-deep value still open
    bool dropped_counts_ = false; // those levels belong to a kept, too-deep value
    std::size_t opened_ = 0; // arrays and objects begun so far

    // Inside a skipped container, or at a skipped value of the current one.
    bool skipping()
    {
        if (dropped_depth_ > 0)
            return true;
        const Shape* shape = nullptr;
        return !begin_value(shape);
    }

    // Whether the value that starts now is kept, and with which shape. A
    // skipped item of a positional record is counted. Called once per value.
    bool begin_value(const Shape*& shape)
    {
        if (stack_.empty()) {
            shape = root_shape_;
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.kind == Value::Kind::Object) {
            shape = pending_shape_;
            return pending_keep_;
        }
        shape = nullptr;
        if (top.shape == nullptr)
            return true;
        switch (top.shape->kind) {
        case Shape::Kind::Strings:
            keep_as_values(top);
            [[fallthrough]];
        case Shape::Kind::List:
            shape = top.shape->element;
            return true;
        case Shape::Kind::Record:
            if (top.value.items().size() < top.shape->fields.size()) {
                shape = top.shape->fields[top.value.items().size()].shape;
                return true;
            }
            ++top.value.fill().skipped_items;
            return false;
        case Shape::Kind::Map:
        case Shape::Kind::Scalar:
            // An array where a map or a scalar belongs: its reader names the
            // kind only.
            return false;
        }
        return true;
    }

    // A list of strings met an item that is no string: the strings so far
    // become values, and so do the items after them.
    static void keep_as_values(Frame& frame)
    {
        Contents& contents = frame.value.fill();
        if (contents.strings) {
            contents.items.reserve(contents.strings->size() + 1);
            for (std::string& text : *contents.strings) {
                Value v;
                v.kind = Value::Kind::String;
                v.s = std::move(text);
                contents.items.push_back(std::move(v));
            }
            contents.strings.reset();
        }
        frame.shape = &kScalarList;
    }

    // Adds a finished value to the current container (or makes it the root);
    // begin_value has already decided that it is kept.
    void attach(Value value)
    {
        if (stack_.empty()) {
            root = std::move(value);
            return;
        }
        Contents& parent = stack_.back().value.fill();
        if (stack_.back().value.kind == Value::Kind::Object)
            parent.members.push_back(Member { std::move(pending_key_), std::move(value) });
        else
            parent.items.push_back(std::move(value));
    }

    bool put(Value value)
    {
        if (!skipping())
            attach(std::move(value));
        return true;
    }
    // A string that skipping() has already let through.
    bool put_checked(Value value)
    {
        attach(std::move(value));
        return true;
    }

    bool open(Value::Kind kind)
    {
        ++opened_;
        if (dropped_depth_ > 0) {
            ++dropped_depth_;
            // Inside a kept value's too-deep content the nesting still
            // counts; inside a skipped value it does not.
            if (dropped_counts_
                && stack_.size() + static_cast<std::size_t>(dropped_depth_)
                    > static_cast<std::size_t>(kMaxNesting)) {
                too_deep_opener = opened_;
                return false;
            }
            return true;
        }
        dropped_counts_ = false;
        const Shape* shape = nullptr;
        if (!begin_value(shape)) {
            dropped_depth_ = 1;
            return true;
        }
        if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            Value placeholder;
            placeholder.kind = Value::Kind::TooDeep;
            attach(std::move(placeholder));
            dropped_depth_ = 1;
            dropped_counts_ = true;
            return true;
        }
        Value v;
        v.kind = kind;
        if (shape != nullptr && shape->kind == Shape::Kind::Scalar) {
            // Only the kind is read: an empty container, its content skipped.
            attach(std::move(v));
            dropped_depth_ = 1;
            return true;
        }
        stack_.push_back(Frame { std::move(pending_key_), std::move(v), shape });
        return true;
    }

    bool close()
    {
        if (dropped_depth_ > 0) {
            --dropped_depth_;
            return true;
        }
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        pending_key_ = std::move(frame.key);
        attach(std::move(frame.value));
        return true;
    }
};

} // namespace

namespace {
const std::vector<Value> kNoItems;
const std::vector<Member> kNoMembers;
const std::deque<std::string> kNoStrings;
} // namespace

const std::vector<Value>& Value::items() const
{
    return contents ? contents->items : kNoItems;
}

const std::vector<Member>& Value::members() const
{
    return contents ? contents->members : kNoMembers;
}

std::size_t Value::skipped_items() const
{
    return contents ? contents->skipped_items : 0;
}

const std::deque<std::string>& Value::strings() const
{
    return contents && contents->strings ? *contents->strings : kNoStrings;
}

Contents& Value::fill()
{
    if (!contents)
        contents = std::make_unique<Contents>();
    return *contents;
}

Result<void> check_nesting(std::string_view text)
{
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxNesting)
                return fail_fmt(
                    "JSON 구문 오류(바이트 {}): 중첩이 {}단계를 넘습니다", i + 1, kMaxNesting);
            break;
        case ']':
        case '}':
            // Unbalanced closers are the parse's to report.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

// The 1-based byte offset of the `n`-th '[' or '{' outside strings: the
// order in which the parse begins arrays and objects.
static std::size_t opener_offset(std::string_view text, std::size_t n)
{
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if ((c == '[' || c == '{') && --n == 0) {
            return i + 1;
        }
    }
    return text.size();
}

Result<Value> parse(std::string_view text, const Shape* shape)
{
    // nlohmann skips a leading byte-order mark; configuration files must not have one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return fail("JSON 구문 오류(바이트 0): 바이트 순서 표시(BOM)는 허용되지 않습니다");
    // nlohmann's SAX parse keeps its own nesting in a bit per level, and the
    // builder skips what no reader reads by counting levels: a value under a
    // key that no record reads is skipped at any depth. Only a kept value
    // meets the nesting limit.
    Builder builder(shape);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        return fail_fmt("JSON 구문 오류: {}", syntax_problem(ex.what()));
    }
    if (!ok && builder.too_deep_opener != 0)
        return fail_fmt("JSON 구문 오류(바이트 {}): 중첩이 {}단계를 넘습니다",
            opener_offset(text, builder.too_deep_opener), kMaxNesting);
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

} // namespace quorvel::records
