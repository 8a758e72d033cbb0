#pragma once
// A watch on a list page of the test server, for the tests that run the
// built program: the page as the server's response, the target at which the
// watch loop asks for it, and a configuration that holds the watch.

#include "adapters/list_url.hpp"
#include "adapters/registry.hpp"
#include "adapters/site_adapter.hpp"
#include "records/config.hpp"
#include "support/list_page.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

namespace runtime_test {

/// The list page of `rows` as the test server serves it.
inline fetch_test::Response page(const std::vector<Row>& rows)
{
    return fetch_test::Response { 200, "text/html; charset=utf-8", list_page(rows), false };
}

/// The path and query at which the loop asks for the watch's list page.
inline std::string list_target(const records::Watch& w)
{
    std::string list_url
        = adapters::adapter_for_url(w.url)->build_list_url(w.url, adapters::list_sort_for(w));
    return list_url.substr(list_url.find('/', 7));
}

/// `dir`/cfg.json holding the one watch `w`, polled every 3 seconds.
inline std::filesystem::path write_one_watch_config(
    const std::filesystem::path& dir, const records::Watch& w)
{
    records::WatcherConfig config;
    config.watches.push_back(w);
    config.poll_min_secs = 3;
    config.poll_max_secs = 3;
    const std::filesystem::path cfg = dir / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    return cfg;
}

} // namespace runtime_test

} // namespace quorvel
