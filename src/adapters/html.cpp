#include "adapters/html.hpp"

#include "adapters/nesting_limit.hpp"
#include "core/limits.hpp"
#include "core/text.hpp"

#include <cstdint>

#include <modest/finder/finder.h>
#include <mycore/myosi.h>
#include <mycore/utils/mchar_async.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <mycss/selectors/list.h>
#include <myhtml/myhtml.h>
#include <myhtml/token.h>
#include <myhtml/tree.h>

namespace quorvel::adapters {

namespace html {

/// The parser library's objects: the HTML parser and its tree, the CSS
/// parser for selectors and the selector engine. Building them and growing
/// the tree's memory pools costs more than a parse itself, so each thread
/// keeps one idle set for its next document.
struct ParserSet {
    myhtml_t* parser = nullptr;
    myhtml_tree_t* tree = nullptr;
    mycss_t* css = nullptr;
    mycss_entry_t* css_entry = nullptr;
    modest_finder_t* finder = nullptr;
    myhtml_collection_t* found = nullptr;

    ParserSet() = default;
    ParserSet(const ParserSet&) = delete;
    ParserSet& operator=(const ParserSet&) = delete;

    ~ParserSet()
    {
        if (found)
            myhtml_collection_destroy(found);
        if (finder)
            modest_finder_destroy(finder, true);
        if (css_entry)
            mycss_entry_destroy(css_entry, true);
        if (css)
            mycss_destroy(css, true);
        if (tree)
            myhtml_tree_destroy(tree);
        if (parser)
            myhtml_destroy(parser);
    }

    /// A new set; fails only when the library cannot allocate.
    static Result<std::unique_ptr<ParserSet>> create();
};

namespace {

/// A set used for a page larger than this gives its memory back instead of
/// being kept for the next document.
constexpr std::size_t kKeptSetSourceLimit = 2 * 1024 * 1024;

thread_local std::unique_ptr<ParserSet> idle_parser_set;

} // namespace

/// One parsed document: its repaired source, the parser set holding its
/// tree, and the selectors compiled for it.
struct DocumentData {
    std::string source;
    std::unique_ptr<ParserSet> set;
    std::vector<mycss_selectors_list_t*> selectors;
    myhtml_collection_t*& found = set->found;

    explicit DocumentData(std::unique_ptr<ParserSet> parser_set)
        : set(std::move(parser_set))
    { }
    DocumentData(const DocumentData&) = delete;
    DocumentData& operator=(const DocumentData&) = delete;

    ~DocumentData()
    {
        for (auto* list : selectors)
            mycss_selectors_list_destroy(mycss_entry_selectors(set->css_entry), list, true);
        if (source.size() <= kKeptSetSourceLimit && !idle_parser_set)
            idle_parser_set = std::move(set);
    }

    /// Where each element's text lies in `all_text`, and whether it stands
    /// inside a template (whose content is not part of the document tree).
    struct NodeText {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool in_template = false;
    };
    /// The document's text outside templates, in document order, and the
    /// range of every element in it: built once on first use, so that the
    /// text of any element costs its own length, not a walk of its subtree.
    /// Each node's user-data slot holds its index in `node_texts` plus one
    /// (the walk sets it on every node, text nodes to 0).
    std::string all_text;
    std::vector<NodeText> node_texts;
    bool indexed = false;

    void build_index();

    const NodeText* text_of(myhtml_tree_node_t* node)
    {
        if (!indexed)
            build_index();
        auto slot = reinterpret_cast<std::uintptr_t>(myhtml_node_get_data(node));
        if (slot == 0 || slot > node_texts.size())
            return nullptr;
        return &node_texts[slot - 1];
    }

    /// The nodes below `scope` (or `scope` itself) that match `list`, in
    /// document order, without `skip` and without template contents.
    template <class F>
    void find(
        myhtml_tree_node_t* scope, mycss_selectors_list_t* list, myhtml_tree_node_t* skip, F&& each)
    {
        if (!scope || !list)
            return;
        // The engine appends to the collection it is given; reuse one.
        if (found)
            found->length = 0;
        if (modest_finder_by_selectors_list(set->finder, scope, list, &found) != 0 || !found)
            return;
        for (std::size_t i = 0; i < found->length; ++i) {
            if (found->list[i] == skip)
                continue;
            const NodeText* info = text_of(found->list[i]);
            if (info && info->in_template)
                continue;
            each(found->list[i]);
        }
    }
};

namespace {

myhtml_tree_node_t* as_node(void* node)
{
    return static_cast<myhtml_tree_node_t*>(node);
}

/// Spare slots kept at the end of the parser's stack of open elements.
constexpr std::size_t kOpenElementsHeadroom = 64;

/// Where the parser drops leading white space of a text (at the start of a
/// document, in the head, before a table column group) or the first newline
/// of a `pre`, it moves the start of the text's memory block forward and
/// shrinks the block, but leaves the string's recorded capacity as it was.
/// When a later text is merged into that node, the append trusts the old
/// capacity and writes past the end of the block, over whatever the parser
/// allocated next. Bring the capacity back to the block's true size.
void clamp_text_capacity(myhtml_tree_node_t* node)
{
    if (!node || node->tag_id != MyHTML_TAG__TEXT || !node->token)
        return;
    mycore_string_t& str = node->token->str;
    if (!str.data || !str.mchar)
        return;
    std::size_t block = mchar_async_get_size_by_data(str.data);
    if (block < str.size)
        str.size = block;
}

/// Called by the parser whenever it inserts a node. Besides the text repair
/// above: its removal from the stack of open elements moves one slot more
/// than it holds, reading past the end of a full stack; spare room keeps that
/// read inside the allocation.
void on_node_inserted(myhtml_tree_t* tree, myhtml_tree_node_t* node, void*)
{
    clamp_text_capacity(node);
    myhtml_tree_list_t* open = tree->open_elements;
    if (!open || open->size - open->length > kOpenElementsHeadroom)
        return;
    std::size_t size = open->size * 2 + kOpenElementsHeadroom;
    // The parser frees and grows this list with its own allocator.
    void* grown = mycore_realloc(open->list, sizeof(myhtml_tree_node_t*) * size);
    if (!grown)
        return;
    open->list = static_cast<myhtml_tree_node_t**>(grown);
    open->size = size;
}

} // namespace

void DocumentData::build_index()
{
    indexed = true;
    myhtml_tree_node_t* root = myhtml_tree_get_document(set->tree);
    if (!root)
        return;
    auto add = [&](myhtml_tree_node_t* node, bool hidden) {
        node_texts.push_back(NodeText { all_text.size(), all_text.size(), hidden });
        myhtml_node_set_data(node, reinterpret_cast<void*>(static_cast<std::uintptr_t>(node_texts.size())));
    };
    auto leave = [&](myhtml_tree_node_t* node) {
        if (myhtml_node_tag_id(node) != MyHTML_TAG__TEXT)
            node_texts[reinterpret_cast<std::uintptr_t>(myhtml_node_get_data(node)) - 1].end
                = all_text.size();
    };
    add(root, false);
    // Iterative walk in document order, so deep nesting needs no deep stack.
    myhtml_tree_node_t* node = myhtml_node_child(root);
    while (node) {
        myhtml_tree_node_t* parent = myhtml_node_parent(node);
        const NodeText& outer = *text_of(parent);
        bool hidden = outer.in_template
            || (parent != root && myhtml_node_tag_id(parent) == MyHTML_TAG_TEMPLATE);
        if (myhtml_node_tag_id(node) == MyHTML_TAG__TEXT) {
            myhtml_node_set_data(node, nullptr);
            std::size_t length = 0;
            const char* text = myhtml_node_text(node, &length);
            if (text && !hidden)
                all_text.append(text, length);
        } else {
            add(node, hidden);
        }
        if (myhtml_tree_node_t* child = myhtml_node_child(node)) {
            node = child;
            continue;
        }
        for (;;) {
            leave(node);
            if (myhtml_tree_node_t* next = myhtml_node_next(node)) {
                node = next;
                break;
            }
            node = myhtml_node_parent(node);
            if (!node || node == root) {
                node = nullptr;
                break;
            }
        }
    }
}

Result<std::unique_ptr<ParserSet>> ParserSet::create()
{
    auto set = std::make_unique<ParserSet>();
    set->parser = myhtml_create();
    if (!set->parser
        || myhtml_init(set->parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
        if (set->parser)
            myhtml_destroy(set->parser);
        set->parser = nullptr;
        return fail("HTML 파서를 준비할 수 없습니다");
    }
    set->tree = myhtml_tree_create();
    if (!set->tree || myhtml_tree_init(set->tree, set->parser) != MyHTML_STATUS_OK) {
        if (set->tree)
            myhtml_tree_destroy(set->tree);
        set->tree = nullptr;
        return fail("HTML 파서를 준비할 수 없습니다");
    }
    set->css = mycss_create();
    if (!set->css || mycss_init(set->css) != MyCSS_STATUS_OK) {
        if (set->css)
            mycss_destroy(set->css, true);
        set->css = nullptr;
        return fail("CSS 파서를 준비할 수 없습니다");
    }
    set->css_entry = mycss_entry_create();
    if (!set->css_entry || mycss_entry_init(set->css, set->css_entry) != MyCSS_STATUS_OK) {
        if (set->css_entry)
            mycss_entry_destroy(set->css_entry, true);
        set->css_entry = nullptr;
        return fail("CSS 파서를 준비할 수 없습니다");
    }
    set->finder = modest_finder_create_simple();
    if (!set->finder)
        return fail("CSS 선택기를 준비할 수 없습니다");
    return set;
}

Result<Document> Document::parse(std::string_view html)
{
    // The parser's memory grows many times over the page: a page beyond the
    // limit is refused before it can exhaust memory.
    if (html.size() > kMaxPageBytes)
        return fail_fmt("페이지가 너무 큽니다(최대 {} MiB)", kMaxPageBytes / (1024 * 1024));
    std::unique_ptr<ParserSet> set = std::move(idle_parser_set);
    if (set)
        myhtml_tree_clean(set->tree);
    else
        set = TRY(ParserSet::create());

    auto data = std::make_unique<DocumentData>(std::move(set));
    // The parser passes ill-formed UTF-8 through to its texts; repair it first
    // so every text read from the document is well-formed.
    data->source = to_valid_utf8(html);
    // What nests beyond a sane depth is left out: the parse stays fast and
    // what stands before and after it at a shallower depth is still read.
    if (auto cuts = nesting_cuts(data->source); !cuts.empty())
        data->source = without_ranges(data->source, cuts);

    myhtml_callback_tree_node_insert_set(data->set->tree, on_node_inserted, nullptr);
    // A parse error status only means the parser gave up early; whatever
    // tree it built is the lenient result.
    myhtml_parse(data->set->tree, MyENCODING_UTF_8, data->source.data(), data->source.size());
    return Document(std::move(data));
}

Document::Document(std::unique_ptr<DocumentData> data)
    : data_(std::move(data))
{ }
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Selector> Document::compile(std::string_view selector)
{
    mystatus_t status = 0;
    mycss_selectors_list_t* list
        = mycss_selectors_parse(mycss_entry_selectors(data_->set->css_entry), MyENCODING_UTF_8,
            selector.data(), selector.size(), &status);
    if (!list)
        return fail_fmt("invalid selector (status {})", status);
    if (list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD) {
        mycss_selectors_list_destroy(mycss_entry_selectors(data_->set->css_entry), list, true);
        return fail("invalid selector");
    }
    data_->selectors.push_back(list);
    return Selector(list);
}

std::vector<Element> Document::select(const Selector& selector) const
{
    std::vector<Element> elements;
    data_->find(myhtml_tree_get_document(data_->set->tree),
        static_cast<mycss_selectors_list_t*>(selector.list_), nullptr,
        [&](myhtml_tree_node_t* node) { elements.push_back(Element(data_.get(), node)); });
    return elements;
}

std::vector<Element> Element::select(const Selector& selector) const
{
    std::vector<Element> elements;
    // The engine's scope includes the scope element itself; leave it out.
    document_->find(as_node(node_), static_cast<mycss_selectors_list_t*>(selector.list_),
        as_node(node_),
        [&](myhtml_tree_node_t* node) { elements.push_back(Element(document_, node)); });
    return elements;
}

std::optional<Element> Element::select_first(const Selector& selector) const
{
    std::optional<Element> first;
    document_->find(as_node(node_), static_cast<mycss_selectors_list_t*>(selector.list_),
        as_node(node_), [&](myhtml_tree_node_t* node) {
            if (!first)
                first = Element(document_, node);
        });
    return first;
}

std::string_view Element::text_view() const
{
    const DocumentData::NodeText* info = document_->text_of(as_node(node_));
    if (!info)
        return {};
    return std::string_view(document_->all_text).substr(info->begin, info->end - info->begin);
}

std::string Element::text() const
{
    return std::string(text_view());
}

std::optional<std::string_view> Element::attribute(std::string_view name) const
{
    myhtml_tree_attr_t* attr = myhtml_attribute_by_key(as_node(node_), name.data(), name.size());
    if (!attr)
        return std::nullopt;
    std::size_t length = 0;
    const char* value = myhtml_attribute_value(attr, &length);
    if (!value)
        return std::string_view();
    return std::string_view(value, length);
}

std::vector<std::string_view> Element::classes() const
{
    auto value = attribute("class");
    if (!value)
        return {};
    return split_unicode_space(*value);
}

} // namespace html

} // namespace quorvel::adapters
