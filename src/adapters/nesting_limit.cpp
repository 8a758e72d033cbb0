#include "adapters/nesting_limit.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_map>

namespace quorvel::adapters {

namespace html {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_tag_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What a tag name means to the tree construction, as bits.
enum Kind : std::uint32_t {
    Void = 1u << 0, // never opens
    RawText = 1u << 1, // content up to its end tag is text
    Scope = 1u << 2, // ends the search of "has an element in scope"
    Special = 1u << 3, // an inline end tag is ignored above it
    SpecialExceptAdp = 1u << 4, // special, not address, div or p (li and dd/dt search)
    TableScope = 1u << 5, // ends the search of "in table scope"
    ClosesP = 1u << 6, // its start tag closes an open p
    Heading = 1u << 7,
    Formatting = 1u << 8,
    Ignored = 1u << 9, // html, head, body: opened once, never nested
    Cell = 1u << 10, // td, th
    Section = 1u << 11, // tbody, thead, tfoot
    Foreign = 1u << 12, // svg, math: self-closing tags work inside
    ButtonScope = 1u << 13, // ends the search of "in button scope" besides Scope
    ListScope = 1u << 14, // ends the search of "in list item scope" besides Scope
    Marker = 1u << 15, // ends the search for an open a
};

std::uint32_t kind_of(std::string_view n)
{
    std::uint32_t k = 0;
    if (one_of(n,
            { "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                "track", "wbr", "param", "keygen", "frame", "basefont", "bgsound" }))
        k |= Void;
    if (one_of(
            n, { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes" }))
        k |= RawText;
    if (one_of(n,
            { "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template" }))
        k |= Scope;
    if (one_of(n, { "applet", "caption", "td", "th", "marquee", "object", "template" }))
        k |= Marker;
    if (one_of(n, { "html", "table", "template" }))
        k |= TableScope;
    if (n == "button")
        k |= ButtonScope;
    if (n == "ol" || n == "ul")
        k |= ListScope;
    if (one_of(n,
            { "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
                "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
                "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head",
                "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link",
                "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes",
                "noscript", "object", "ol", "p", "param", "plaintext", "pre", "script", "search",
                "section", "select", "source", "style", "summary", "table", "tbody", "td",
                "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr",
                "xmp" })) {
        k |= Special;
        if (n != "address" && n != "div" && n != "p")
            k |= SpecialExceptAdp;
    }
    if (one_of(n,
            { "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
                "main", "menu", "nav", "ol", "p", "search", "section", "summary", "ul", "h1", "h2",
                "h3", "h4", "h5", "h6", "pre", "listing", "form", "table", "hr", "xmp", "plaintext",
                "li", "dd", "dt" }))
        k |= ClosesP;
    if (one_of(n, { "h1", "h2", "h3", "h4", "h5", "h6" }))
        k |= Heading;
    if (one_of(n,
            { "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                "tt", "u" }))
        k |= Formatting;
    if (one_of(n, { "html", "head", "body", "frameset" }))
        k |= Ignored;
    if (n == "td" || n == "th")
        k |= Cell;
    if (n == "tbody" || n == "thead" || n == "tfoot")
        k |= Section;
    if (n == "svg" || n == "math")
        k |= Foreign;
    return k;
}

// Positions are stored plus one, so 0 means "none".
using Positions = std::vector<std::size_t>;

std::size_t last(const Positions& p)
{
    return p.empty() ? 0 : p.back();
}

// Whether the open element at `at` is reached before `boundary`, the last
// element that ends the search: an element that is itself a boundary kind
// is its own boundary.
bool reached(std::size_t at, std::size_t boundary)
{
    return at > 0 && at >= boundary;
}

/// The stack of open elements, with the positions of every name and of
/// every kind that ends a search, so each question is answered at once.
class OpenElements {
public:
    /// The names the implied ends ask for, interned once.
    struct Ids {
        int td, th, tr, tbody, thead, tfoot, p, li, dd, dt, option, table, template_;
        int headings[6];
    };

    OpenElements()
    {
        ids.td = id_of("td");
        ids.th = id_of("th");
        ids.tr = id_of("tr");
        ids.tbody = id_of("tbody");
        ids.thead = id_of("thead");
        ids.tfoot = id_of("tfoot");
        ids.p = id_of("p");
        ids.li = id_of("li");
        ids.dd = id_of("dd");
        ids.dt = id_of("dt");
        ids.option = id_of("option");
        ids.table = id_of("table");
        ids.template_ = id_of("template");
        const char* headings[] = { "h1", "h2", "h3", "h4", "h5", "h6" };
        for (int h = 0; h < 6; ++h)
            ids.headings[h] = id_of(headings[h]);
    }

    Ids ids {};

    std::size_t depth() const { return stack_.size(); }

    int id_of(const std::string& name)
    {
        auto [it, added] = ids_.try_emplace(name, static_cast<int>(kinds_.size()));
        if (added) {
            kinds_.push_back(kind_of(name));
            by_name_.emplace_back();
        }
        return it->second;
    }
    std::uint32_t kind(int id) const { return kinds_[static_cast<std::size_t>(id)]; }
    std::size_t last_of(int id) const { return last(by_name_[static_cast<std::size_t>(id)]); }
    std::size_t last_of_kind(std::uint32_t bits) const
    {
        std::size_t at = 0;
        for (std::size_t b = 0; b < kKinds; ++b) {
            if (bits & (1u << b))
                at = std::max(at, last(by_kind_[b]));
        }
        return at;
    }
    bool current_is(std::uint32_t bits) const
    {
        return !stack_.empty() && (kind(stack_.back()) & bits);
    }
    bool current_is_id(int id) const { return !stack_.empty() && stack_.back() == id; }

    void push(int id)
    {
        stack_.push_back(id);
        std::size_t at = stack_.size();
        by_name_[static_cast<std::size_t>(id)].push_back(at);
        std::uint32_t k = kind(id);
        for (std::size_t b = 0; b < kKinds; ++b) {
            if (k & (1u << b))
                by_kind_[b].push_back(at);
        }
    }

    /// Pops elements until the one at `position` (plus one) is gone.
    void pop_through(std::size_t position)
    {
        while (position > 0 && stack_.size() >= position)
            pop();
    }

private:
    static constexpr std::size_t kKinds = 16;

    void pop()
    {
        int id = stack_.back();
        std::size_t at = stack_.size();
        by_name_[static_cast<std::size_t>(id)].pop_back();
        for (auto& positions : by_kind_) {
            if (!positions.empty() && positions.back() == at)
                positions.pop_back();
        }
        stack_.pop_back();
    }

    std::vector<int> stack_;
    std::unordered_map<std::string, int> ids_;
    std::vector<std::uint32_t> kinds_;
    std::vector<Positions> by_name_;
    Positions by_kind_[kKinds];
};

// Finds `needle` from `from`, ignoring ASCII case; npos when absent.
std::size_t find_ignoring_case(std::string_view haystack, std::string_view needle, std::size_t from)
{
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
        needle.begin(), needle.end(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    return it == haystack.end() ? std::string_view::npos
                                : static_cast<std::size_t>(it - haystack.begin());
}

// The '>' that ends a tag whose name ends at `from`, past quoted attribute
// values; npos when the tag never ends.
std::size_t tag_end_from(std::string_view source, std::size_t from)
{
    std::size_t i = from;
    while (i < source.size()) {
        char c = source[i];
        if (c == '>')
            return i;
        if (c == '=') {
            ++i;
            while (i < source.size() && is_tag_space(source[i]))
                ++i;
            if (i < source.size() && (source[i] == '"' || source[i] == '\'')) {
                std::size_t close = source.find(source[i], i + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                i = close + 1;
            }
            continue;
        }
        ++i;
    }
    return std::string_view::npos;
}

/// The implied ends of a start tag: what HTML5 closes before it opens `id`.
void close_before_start(OpenElements& open, int id, std::string_view name)
{
    const auto& ids = open.ids;
    const std::uint32_t k = open.kind(id);
    if ((k & (Cell | Section)) || id == ids.tr) {
        // A new cell ends the open cell, a new row the open row, a new table
        // section the open section, within the innermost table.
        std::size_t table = open.last_of_kind(TableScope);
        std::size_t target = 0;
        if (k & Cell)
            target = std::max(open.last_of(ids.td), open.last_of(ids.th));
        else if (id == ids.tr)
            target = open.last_of(ids.tr);
        else
            target = std::max(
                { open.last_of(ids.tbody), open.last_of(ids.thead), open.last_of(ids.tfoot) });
        if (reached(target, table))
            open.pop_through(target);
        return;
    }
    if (id == ids.li) {
        std::size_t li = open.last_of(id);
        if (reached(li, open.last_of_kind(SpecialExceptAdp)))
            open.pop_through(li);
    } else if (id == ids.dd || id == ids.dt) {
        std::size_t item = std::max(open.last_of(ids.dd), open.last_of(ids.dt));
        if (reached(item, open.last_of_kind(SpecialExceptAdp)))
            open.pop_through(item);
    }
    if (k & ClosesP) {
        std::size_t p = open.last_of(ids.p);
        if (reached(p, open.last_of_kind(Scope | ButtonScope)))
            open.pop_through(p);
    }
    if ((k & Heading) && open.current_is(Heading))
        open.pop_through(open.depth());
    if (name == "button" || name == "a" || name == "nobr") {
        // A second button, link or nobr ends the open one.
        std::size_t same = open.last_of(id);
        if (reached(same, open.last_of_kind(name == "button" ? Scope : Marker)))
            open.pop_through(same);
    }
    if ((id == ids.option || name == "optgroup") && open.current_is_id(ids.option))
        open.pop_through(open.depth());
}

/// What an end tag closes.
void close_at_end(OpenElements& open, int id)
{
    const auto& ids = open.ids;
    const std::uint32_t k = open.kind(id);
    if (k & (Ignored | Void))
        return;
    std::size_t at = open.last_of(id);
    std::size_t boundary;
    if (k & Heading) {
        // Any open heading closes at the end of any heading.
        for (int h : ids.headings)
            at = std::max(at, open.last_of(h));
        boundary = open.last_of_kind(Scope);
    } else if (id == ids.table) {
        boundary = open.last_of(ids.template_);
    } else if ((k & (Cell | Section)) || id == ids.tr) {
        boundary = open.last_of_kind(TableScope);
    } else if (id == ids.p) {
        boundary = open.last_of_kind(Scope | ButtonScope);
    } else if (id == ids.li) {
        boundary = open.last_of_kind(Scope | ListScope);
    } else if (k & (Special | Formatting)) {
        boundary = open.last_of_kind(Scope);
    } else {
        // Any other end tag: HTML5 ignores it when a special element stands
        // between it and its open element.
        boundary = open.last_of_kind(Special);
    }
    if (reached(at, boundary))
        open.pop_through(at);
}

/// A tag of the source: where it starts, where its name ends, and the '>'
/// that ends it.
struct Tag {
    std::size_t start = 0;
    std::size_t name_end = 0;
    std::size_t end = 0;
    bool end_tag = false;

    bool self_closing(std::string_view source) const
    {
        return end > name_end && source[end - 1] == '/';
    }
};

/// The next start or end tag from `i`, its lower-case name in `name`, with
/// `i` moved past it. Comments, doctype, processing instructions, bogus
/// comments and a '<' that starts no tag are skipped. None once the source
/// ends, or at a construct that never ends (everything after it is text).
std::optional<Tag> next_tag(std::string_view source, std::size_t& i, std::string& name)
{
    while ((i = source.find('<', i)) != std::string_view::npos) {
        const std::size_t tag_start = i;
        if (source.compare(i, 4, "<!--") == 0) {
            std::size_t end = source.find("-->", i + 4);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        if (i + 1 < source.size() && (source[i + 1] == '!' || source[i + 1] == '?')) {
            std::size_t end = source.find('>', i + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + 1;
            continue;
        }
        bool end_tag = i + 1 < source.size() && source[i + 1] == '/';
        std::size_t name_start = i + (end_tag ? 2 : 1);
        if (name_start >= source.size() || !is_ascii_alpha(source[name_start])) {
            if (end_tag) {
                // "</" and no letter: a bogus comment up to the next '>'.
                std::size_t end = source.find('>', name_start);
                if (end == std::string_view::npos)
                    return std::nullopt;
                i = end + 1;
            } else {
                i = name_start;
            }
            continue;
        }
        std::size_t name_end = name_start;
        name.clear();
        while (name_end < source.size() && source[name_end] != '>' && source[name_end] != '/'
            && !is_tag_space(source[name_end])) {
            name += ascii_lower(source[name_end]);
            ++name_end;
        }
        std::size_t tag_end = tag_end_from(source, name_end);
        if (tag_end == std::string_view::npos)
            return std::nullopt;
        i = tag_end + 1;
        return Tag { tag_start, name_end, tag_end, end_tag };
    }
    return std::nullopt;
}

/// The ranges cut so far, and the one being cut.
class Cuts {
public:
    explicit Cuts(std::size_t max_depth)
        : max_depth_(max_depth)
    { }

    /// A cut begins at the start tag that opened one element too many.
    void begin_if_deep(std::size_t depth, std::size_t tag_start)
    {
        if (!cutting_ && depth > max_depth_) {
            cutting_ = true;
            begin_ = tag_start;
            level_ = depth - 1;
        }
    }

    /// A cut ends at `at` once the depth is back at the level where it began.
    void end_if_shallow(std::size_t depth, std::size_t at)
    {
        if (cutting_ && depth <= level_) {
            ranges_.push_back({ begin_, at });
            cutting_ = false;
        }
    }

    /// The ranges, a cut still open running to the end of the source.
    std::vector<SourceRange> finish(std::size_t source_size) &&
    {
        if (cutting_)
            ranges_.push_back({ begin_, source_size });
        return std::move(ranges_);
    }

private:
    std::size_t max_depth_;
    std::vector<SourceRange> ranges_;
    bool cutting_ = false;
    std::size_t begin_ = 0;
    std::size_t level_ = 0;
};

/// Whether a start tag of `id` opens an element: void elements and the
/// once-only html, head and body never do, nor does a self-closing tag
/// inside (or of) svg or math.
bool opens_element(const OpenElements& open, int id, bool self_closing)
{
    const std::uint32_t kind = open.kind(id);
    bool in_foreign = open.last_of_kind(Foreign) > 0 || (kind & Foreign);
    return !((kind & (Void | Ignored)) || (self_closing && in_foreign));
}

} // namespace

std::vector<SourceRange> nesting_cuts(std::string_view source, std::size_t max_depth)
{
    OpenElements open;
    Cuts cuts(max_depth);
    std::size_t i = 0;
    std::string name;
    while (auto tag = next_tag(source, i, name)) {
        const int id = open.id_of(name);
        if (tag->end_tag) {
            close_at_end(open, id);
            cuts.end_if_shallow(open.depth(), i);
            continue;
        }
        if (name == "plaintext")
            break; // everything after it is text
        if (open.kind(id) & RawText) {
            std::size_t close = find_ignoring_case(source, "</" + name, i);
            if (close == std::string_view::npos)
                break;
            i = close;
            continue;
        }
        close_before_start(open, id, name);
        cuts.end_if_shallow(open.depth(), tag->start);
        if (!opens_element(open, id, tag->self_closing(source)))
            continue;
        open.push(id);
        cuts.begin_if_deep(open.depth(), tag->start);
    }
    return std::move(cuts).finish(source.size());
}

std::string without_deep_nesting(std::string_view source, std::size_t max_depth)
{
    return without_ranges(source, nesting_cuts(source, max_depth));
}

std::string without_ranges(std::string_view source, const std::vector<SourceRange>& cuts)
{
    std::string kept;
    kept.reserve(source.size());
    std::size_t from = 0;
    for (const SourceRange& cut : cuts) {
        kept.append(source.substr(from, cut.begin - from));
        from = cut.end;
    }
    kept.append(source.substr(from));
    return kept;
}

} // namespace html

} // namespace quorvel::adapters
