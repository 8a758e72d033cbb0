// The query reader of list URLs.

#include "app/form_model/url_query.hpp"

#include <gtest/gtest.h>

namespace quorvel::app::form_model {

// query_param reads only between the first '?' and any later '?', splits that at '&', and matches
// the key exactly, so case counts. It returns the first non-empty value, cut at the first '=' and
// left undecoded. Bare keys and empty values are passed over, so "y&y=3" gives "3" and "y&y="
// gives nothing.
TEST(query_param, reads_the_first_non_empty_value_of_the_first_query)
{
    struct Case {
        const char* url;
        const char* key;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        { "http://h/list?x=1&x=2", "x", "1" },
        { "http://h/list?x=&x=2", "x", "2" },
        { "http://h/list?y&y=3", "y", "3" },
        { "http://h/list?y", "y", std::nullopt },
        { "http://h/list?a=1?x=2", "x", std::nullopt },
        { "http://h/list?a=1?x=2", "a", "1" },
        { "http://h/list", "x", std::nullopt },
        { "http://h/list?X=1", "x", std::nullopt },
        { "http://h/list?x=a%20b&z=", "x", "a%20b" },
        { "http://h/list?z=", "z", std::nullopt },
        { "http://h/list?k=v=w", "k", "v=w" },
        { "http://h/list?y&y=", "y", std::nullopt },
        { "http://h/list?x=%20=", "x", "%20=" },
    };
    // The URL and key go into the failure output so the broken row is named.
    for (const Case& c : cases)
        EXPECT_EQ(query_param(c.url, c.key), c.want) << c.url << " key " << c.key;
}

} // namespace quorvel::app::form_model
