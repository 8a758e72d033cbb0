#pragma once
// A small HTML5 document interface for the adapters: parse a page, compile
// CSS selectors, select elements, read their text, attributes and classes.
// The parser library stays behind this header (html.cpp alone includes it).

#include "core/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::adapters {

namespace html {

struct DocumentData;

/// A compiled CSS selector. It belongs to the Document that compiled it and
/// is valid while that document lives.
class Selector {
public:
    Selector() = default;

private:
    friend class Document;
    friend class Element;
    explicit Selector(void* list)
        : list_(list)
    { }
    void* list_ = nullptr;
};

/// One element of a parsed document: a handle, valid while its Document lives.
class Element {
public:
    /// The elements below this one (never this element itself) that match
    /// the selector, in document order.
    std::vector<Element> select(const Selector& selector) const;
    /// The first of `select`.
    std::optional<Element> select_first(const Selector& selector) const;
    /// All text nodes beneath the element, concatenated in document order
    /// with nothing between them (template contents left out, as they are
    /// not part of the document tree).
    std::string text() const;
    /// The same text as a view into the document, valid while it lives.
    /// Reading it costs its length: the document's text is laid out once.
    std::string_view text_view() const;
    /// The attribute's value (empty when written without one); absent when
    /// the element has no such attribute.
    std::optional<std::string_view> attribute(std::string_view name) const;
    /// The class attribute split at white space.
    std::vector<std::string_view> classes() const;

private:
    friend class Document;
    Element(DocumentData* document, void* node)
        : document_(document)
        , node_(node)
    { }
    DocumentData* document_;
    void* node_;
};

/// A parsed HTML5 document. Parsing is lenient: any bytes give a document
/// (ill-formed UTF-8 is read as U+FFFD). As in a browser, the content of a
/// template element is not part of the tree: no query returns its elements.
/// Not to be shared between threads; separate documents may be used on
/// separate threads at once.
class Document {
public:
    /// Fails when the page is larger than kMaxPageBytes or the parser cannot
    /// be set up (out of memory).
    static Result<Document> parse(std::string_view html);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    /// Compiles a selector; the error text describes the fault.
    Result<Selector> compile(std::string_view selector);

    /// Every element of the document that matches, in document order.
    std::vector<Element> select(const Selector& selector) const;

private:
    explicit Document(std::unique_ptr<DocumentData> data);
    std::unique_ptr<DocumentData> data_;
};

} // namespace html

} // namespace quorvel::adapters
