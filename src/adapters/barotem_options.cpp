// Filter-option extraction from a rendered barotem list page.

#include "adapters/barotem.hpp"
#include "adapters/html.hpp"
#include "core/text.hpp"

namespace quorvel::adapters {

std::vector<ListingOptionGroup> BarotemAdapter::parse_site_options(std::string_view html) const
{
    // Any failure, of the parse or of a selector, yields no groups instead of an error.
    auto document = html::Document::parse(html);
    if (!document)
        return {};
    auto groups_selector = document->compile("div.lists_options");
    auto caption_selector = document->compile("div");
    auto item_selector = document->compile("li[data-title]");
    auto label_selector = document->compile("p");
    if (!groups_selector || !caption_selector || !item_selector || !label_selector)
        return {};

    std::vector<ListingOptionGroup> groups;
    for (const html::Element& group : document->select(*groups_selector)) {
        // The first div inside the group gives its title; a group with no caption, an empty title
        // or no item is skipped.
        auto caption = group.select_first(*caption_selector);
        if (!caption)
            continue;
        std::string title(trim_unicode_space(caption->text()));
        if (title.empty())
            continue;

        std::vector<html::Element> items = group.select(*item_selector);
        if (items.empty())
            continue;
        // The data-title of the first item is the group key, and items with another data-title are
        // left out of the group.
        std::string key(items.front().attribute("data-title").value_or(""));
        if (key.empty())
            continue;

        std::string value_attribute = "data-" + key;
        std::vector<ListingOption> options;
        for (const html::Element& item : items) {
            if (item.attribute("data-title") != key)
                continue;
            auto label_element = item.select_first(*label_selector);
            if (!label_element)
                continue;
            std::string label(trim_unicode_space(label_element->text()));
            if (label.empty())
                continue;
            // The option value is the item's attribute "data-" + key, empty when that attribute is
            // absent; for example, the key "server" reads data-server.
            options.push_back(
                { std::string(item.attribute(value_attribute).value_or("")), std::move(label) });
        }
        // A group in which no item has a non-empty label is dropped.
        if (options.empty())
            continue;
        groups.push_back({ std::move(key), std::move(title), std::move(options) });
    }
    return groups;
}

} // namespace quorvel::adapters
