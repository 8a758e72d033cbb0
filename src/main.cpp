// The program's entry: an activation link first, then the subcommand table.

#include "cli/commands.hpp"
#include "core/version.hpp"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

static int run(const std::vector<std::string>& args)
{
    // An activation link anywhere on the command line is handled first and
    // ends the process, whatever else the line holds.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--open-url")
            return 0;
    }

    if (args.size() < 2)
        return run_desktop_start(args);

    const std::string& word = args[1];
    if (word == "tray" || word == "app" || word == "gui")
        return run_desktop_start(args);
    std::span<const std::string> rest(args.begin() + 2, args.end());
    if (word == "-V" || word == "version" || word == "--version") {
        std::printf("%.*s\n", static_cast<int>(kRunningVersion.size()), kRunningVersion.data());
        return 0;
    }
    if (word == "demo")
        return run_demo(rest);
    if (word == "which")
        return run_which(rest);
    if (word == "parse-file")
        return run_parse_file(rest);
    if (word == "init-config")
        return run_init_config(rest);

    print_usage();
    return 0;
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    int code = run(args);
    std::fflush(stdout);
    return code;
}
