// Reading and writing cfg.json as a generic JSON document.

#include "app/document/config_document.hpp"

#include "records/strict_json.hpp"
#include "records/text_file.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::app::document {

using nlohmann::json;

Result<json> read_config_value(std::string_view path)
{
    auto text = records::read_text_file(std::filesystem::path(std::string(path)));
    if (!text)
        return fail_fmt("설정 읽기 실패: {}", text.error().message());
    // The document is written back by a recursive serializer: refuse what
    // nests deeper than any reader of the program accepts.
    if (auto nesting = records::strict_json::check_nesting(*text); !nesting)
        return fail_fmt("설정 파싱 실패: {}", nesting.error().message());
    try {
        // The default parse accepts trailing white space only.
        return json::parse(*text);
    } catch (const std::exception& e) {
        return fail_fmt("설정 파싱 실패: {}", e.what());
    }
}

Result<void> write_config_value(std::string_view path, const json& document)
{
    std::string text;
    try {
        text = document.dump(2);
    } catch (const std::exception& e) {
        return fail_fmt("저장 직렬화 실패: {}", e.what());
    }
    auto written = records::write_file_replacing(std::filesystem::path(std::string(path)), text);
    if (!written)
        return fail_fmt("설정 쓰기 실패: {}", written.error().message());
    return {};
}

} // namespace quorvel::app::document
