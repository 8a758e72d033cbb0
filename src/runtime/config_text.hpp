#pragma once
// Reading a configuration file's text, shared by the watch loop and `check`.

#include "core/result.hpp"
#include "records/config.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace quorvel::runtime {

/// The configuration in `text`; only blanks may follow the JSON value and
/// the text must be valid UTF-8.
Result<records::WatcherConfig> parse_config(std::string_view text);

/// The configuration in `text` as a generic JSON document, for the window's
/// editing: the text rules of parse_config (valid UTF-8, the record readers'
/// parse, with their messages), every value kept at any depth.
Result<nlohmann::json> parse_config_document(std::string_view text);

/// Reads and parses the configuration file, a regular file only (the watch
/// loop's, read again and again).
Result<records::WatcherConfig> load_config_file(const std::filesystem::path& path);

/// Reads and parses a configuration named for one read (`check`'s
/// argument), which may also be a pipe: `check <(…)`, `… | check /dev/stdin`.
Result<records::WatcherConfig> load_named_config_file(const std::filesystem::path& path);

} // namespace quorvel::runtime
