// The HTML document interface over the parser library.

#include "adapters/html.hpp"
#include "core/limits.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::adapters {

namespace {

html::Document parse(std::string_view text)
{
    auto document = html::Document::parse(text);
    EXPECT_TRUE(document.has_value());
    return std::move(*document);
}

html::Selector compile(html::Document& document, std::string_view selector)
{
    auto compiled = document.compile(selector);
    EXPECT_TRUE(compiled.has_value()) << selector;
    return compiled.value_or(html::Selector());
}

} // namespace

TEST(html_document, scoped_select_never_returns_the_scope_element)
{
    auto document = parse("<div class=g><div>caption</div><div>second</div></div><div>after</div>");
    auto groups = document.select(compile(document, "div.g"));
    ASSERT_EQ(groups.size(), 1u);
    auto div = compile(document, "div");
    auto inside = groups[0].select(div);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0].text(), "caption");
    EXPECT_EQ(inside[1].text(), "second");
    EXPECT_EQ(groups[0].select_first(div)->text(), "caption");
    EXPECT_EQ(document.select(div).size(), 4u);
}

TEST(html_document, text_concatenates_every_text_node_with_nothing_between)
{
    auto document = parse("<p id=a> 만당<b>1,</b><i>2<u>5</u>0</i>&nbsp;원<!-- 9,999원 --> </p>");
    auto p = document.select(compile(document, "p"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text(), " 만당1,250\u00a0원 ");
}

TEST(html_document, attributes_and_classes)
{
    auto document
        = parse("<li data-title=opt1 data-empty class=' a  on\u00a0b\tc '>x</li><li>y</li>");
    auto items = document.select(compile(document, "li"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].attribute("data-title"), "opt1");
    EXPECT_EQ(items[0].attribute("data-empty"), "");
    EXPECT_EQ(items[0].attribute("data-none"), std::nullopt);
    EXPECT_EQ(items[0].classes(), (std::vector<std::string_view> { "a", "on", "b", "c" }));
    EXPECT_TRUE(items[1].classes().empty());
    EXPECT_EQ(document.select(compile(document, "li[data-title]")).size(), 1u);
}

TEST(html_document, bad_selector_is_an_error)
{
    auto document = parse("<p>x</p>");
    EXPECT_FALSE(document.compile("a..b").has_value());
    EXPECT_FALSE(document.compile("").has_value());
}

TEST(html_document, any_bytes_parse_leniently)
{
    // With html and body around them, deeper than the parser's first stack of
    // open elements (4096 entries), yet within the nesting that is parsed.
    std::string deep;
    for (int i = 0; i < 2048; ++i)
        deep += "<div><span>";
    deep += "1원";
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    std::string with_nul("<p>a\0b</p>", 10);
    const std::string inputs[] = { "", "not html at all", deep, binary, "<p>\xff\xfe 1원</p>",
        with_nul, "</p></div><table><td><a><b><a><tr></table>" };
    for (const std::string& input : inputs) {
        auto document = html::Document::parse(input);
        ASSERT_TRUE(document.has_value());
        auto selector = document->compile("p");
        ASSERT_TRUE(selector.has_value());
        for (const auto& p : document->select(*selector))
            (void)p.text();
    }
    auto document = parse(deep);
    auto body = document.select(compile(document, "body"));
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].text(), "1원");
}

TEST(html_document, ill_formed_utf8_reads_as_replacement_characters)
{
    auto document = parse("<p>\xff 1원 \xe1\x80</p>");
    auto p = document.select(compile(document, "p"));
    ASSERT_EQ(p.size(), 1u);
    // A sequence cut short is one replacement, as a browser decodes it.
    EXPECT_EQ(p[0].text(), "\ufffd 1원 \ufffd");
}

TEST(html_document, documents_alive_at_once_and_one_after_another_keep_their_own_trees)
{
    auto first = parse("<p>first</p>");
    auto second = parse("<p>second</p><p>more</p>");
    auto p_first = compile(first, "p");
    auto p_second = compile(second, "p");
    ASSERT_EQ(first.select(p_first).size(), 1u);
    EXPECT_EQ(first.select(p_first)[0].text(), "first");
    EXPECT_EQ(second.select(p_second).size(), 2u);

    // A page larger than what a thread keeps its parser for, then small ones.
    struct Case {
        std::string html;
        std::vector<std::string> texts;
    } cases[] = {
        { "<p>" + std::string(3 * 1024 * 1024, 'x') + "</p><p>tail</p>",
            { std::string(3 * 1024 * 1024, 'x'), "tail" } },
        { "<p>small</p>", { "small" } },
        { "<div>x</div>", {} },
        { "<p>again</p>", { "again" } },
    };
    for (const auto& c : cases) {
        auto document = parse(c.html);
        std::vector<std::string> texts;
        for (const auto& p : document.select(compile(document, "p")))
            texts.push_back(p.text());
        EXPECT_EQ(texts, c.texts) << c.html.substr(0, 20);
    }
}

// Texts whose leading white space the parser drops, followed by a stray end
// tag and a second text merged into the same node. The parser used to append
// the second text past the end of the first one's memory, over the second
// text itself; the sanitizer build reports that, and a wrong capacity shows
// as a garbled merge.
TEST(html_document, text_merged_after_dropped_leading_white_space_stays_intact)
{
    const std::string_view prologues[] = {"", "<html>", "<!DOCTYPE html>", "<html><head>"};
    for (std::string_view prologue : prologues) {
        for (std::size_t spaces : {1u, 11u, 20u, 40u}) {
            for (std::size_t tail : {1u, 10u, 15u, 39u}) {
                std::string tail_text(tail, 'b');
                std::string page = std::string(prologue) + std::string(spaces, ' ') + "aaa</a>"
                    + tail_text + "</a>c";
                auto document = parse(page);
                auto body = document.select(compile(document, "body"));
                ASSERT_EQ(body.size(), 1u) << page;
                EXPECT_EQ(body[0].text(), "aaa" + tail_text + "c") << page;
            }
        }
    }
}

// A template's content is not in the document tree: no query reaches it and
// no element's text holds it, wherever the template stands.
TEST(html_document, template_contents_are_left_out_of_queries_and_texts)
{
    struct Case {
        const char* name;
        const char* html;
        std::vector<std::string> texts; // of "div.x", in order
    } cases[] = {
        { "template in the body",
            "<template><div class=x>in</div></template><div class=x>out</div>", { "out" } },
        { "template in the head",
            "<head><template><div class=x>in</div></template></head><div class=x>out</div>",
            { "out" } },
        { "nested templates", "<template><template><div class=x>in</div></template></template>",
            {} },
        { "template inside a matched element",
            "<div class=x>a<template><div class=x>in</div>b</template>c</div>", { "ac" } },
    };
    for (const auto& c : cases) {
        auto document = parse(c.html);
        std::vector<std::string> texts;
        for (const auto& element : document.select(compile(document, "div.x")))
            texts.push_back(element.text());
        EXPECT_EQ(texts, c.texts) << c.name;
        auto body = document.select(compile(document, "body"));
        ASSERT_EQ(body.size(), 1u);
        for (const auto& element : body[0].select(compile(document, "div.x")))
            EXPECT_EQ(element.text().find("in"), std::string::npos) << c.name;
    }
}

TEST(html_document, a_page_beyond_the_page_limit_is_refused)
{
    auto document = html::Document::parse(std::string(kMaxPageBytes + 1, 'x'));
    ASSERT_ERROR(document, "페이지가 너무 큽니다(최대 64 MiB)");
}

} // namespace quorvel::adapters
