#pragma once
// Marketplace list pages for the runtime's tests: one row per listing, in
// the markup the barotem adapter reads, padded so that a rendered page
// counts as settled.

#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace quorvel {

namespace runtime_test {

struct Row {
    std::string id;
    std::int64_t price = 0;
    std::string title;
};

inline std::string list_page(const std::vector<Row>& rows)
{
    std::string body;
    for (const Row& r : rows) {
        body += fmt::format(
            "<a class=\"newlists_goods_content\" id=\"{}\" href=\"/product/view/{}\">"
            "<p class=\"product_name\">{}</p><h3>{}원</h3></a>\n",
            r.id, r.id, r.title, r.price);
    }
    std::string filler;
    for (int i = 0; i < 30; ++i)
        filler += "<p class=\"filler\">안내 문구 한 줄입니다.</p>\n";
    return "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>list</title>"
           "</head><body><main class=\"newlists\">\n"
        + body + "</main><footer>" + filler + "</footer></body></html>";
}

} // namespace runtime_test

} // namespace quorvel
