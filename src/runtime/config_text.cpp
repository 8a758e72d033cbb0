/*
 * A configuration text is checked for valid UTF-8 before it reaches the record readers, either as
 * a typed WatcherConfig or as a generic JSON document. The two loaders differ only in which
 * platform read fetches the text.
 */
#include "runtime/config_text.hpp"

#include "core/text.hpp"
#include "platform/user_file.hpp"
#include "records/json_document.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::runtime {

namespace {
constexpr const char* kNotUtf8 = "설정 파일이 UTF-8이 아닙니다";
} // namespace

Result<records::WatcherConfig> parse_config(std::string_view text)
{
    if (!is_valid_utf8(text))
        return fail(kNotUtf8);
    return records::WatcherConfig::deserialize(text);
}

Result<nlohmann::json> parse_config_document(std::string_view text)
{
    if (!is_valid_utf8(text))
        return fail(kNotUtf8);
    return records::parse_json_document(text);
}

Result<records::WatcherConfig> load_config_file(const std::filesystem::path& path)
{
    // A failed read returns its error through TRY before any parse is tried.
    std::string text = TRY(platform::read_user_file(path, kMaxPageBytes));
    return parse_config(text);
}

Result<records::WatcherConfig> load_named_config_file(const std::filesystem::path& path)
{
    std::string text = TRY(platform::read_named_file(path, kMaxPageBytes));
    return parse_config(text);
}

} // namespace quorvel::runtime
