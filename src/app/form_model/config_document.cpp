// Reading and writing cfg.json as a generic JSON document.

#include "app/form_model/config_document.hpp"

#include "platform/user_file.hpp"
#include "records/json_document.hpp"
#include "runtime/config_text.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::app::form_model {

using nlohmann::json;

Result<json> read_config_value(std::string_view path)
{
    auto text = platform::read_user_file(std::filesystem::path(std::string(path)), kMaxPageBytes);
    if (!text)
        return fail_fmt("설정 읽기 실패: {}", text.error().message());
    // The watch loop's rules: a file it reads can be edited here, values it
    // skips included, whatever their depth.
    auto document = runtime::parse_config_document(*text);
    if (!document)
        return fail_fmt("설정 파싱 실패: {}", document.error().message());
    return std::move(*document);
}

Result<void> write_config_value(std::string_view path, const json& document)
{
    auto text = records::write_json_document(document);
    if (!text)
        return fail_fmt("저장 직렬화 실패: {}", text.error().message());
    auto written = platform::replace_user_file(std::filesystem::path(std::string(path)), *text);
    if (!written)
        return fail_fmt("설정 쓰기 실패: {}", written.error().message());
    return {};
}

} // namespace quorvel::app::form_model
