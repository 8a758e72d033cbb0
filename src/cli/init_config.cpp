/*
 * Writes the serialized sample configuration to the given path, or to the default configuration
 * path when none is given, creating the parent directories first.
 */
#include "cli/commands.hpp"

#include "core/console.hpp"
#include "platform/user_file.hpp"
#include "records/data_dir.hpp"
#include "records/sample_config.hpp"

#include <fmt/format.h>

namespace quorvel::cli {

int run_init_config(std::span<const std::string> args)
{
    namespace fs = std::filesystem;
    fs::path path = args.empty() ? records::config_path() : fs::path(args[0]);
    if (path.has_parent_path()) {
        // A failed directory creation is ignored here; the write below then fails and reports the
        // error.
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
    }
    auto written = platform::replace_user_file(path, records::sample_config().serialize());
    // On a failed write, the error is printed on standard error and the exit code is 1.
    if (!written) {
        print_err("write config: {}\n", written.error().message());
        return 1;
    }
    print_out("샘플 설정 생성: {}\n", path.string());
    print_out("편집 후: quorvel watch (기본 경로 자동 사용)\n");
    return 0;
}

} // namespace quorvel::cli
