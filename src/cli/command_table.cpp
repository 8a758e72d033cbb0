/*
 * Builds the command table from the entry's wiring and picks the one command a command line names.
 * find looks only at the word after the program's path. No word runs the desktop start, a known
 * word runs its command, and any other word runs the usage text. Commands wrapped by with_rest are
 * given only the words after their own, while watch and the desktop start are given the whole
 * line.
 */
#include "cli/command_table.hpp"

#include "cli/commands.hpp"
#include "core/console.hpp"
#include "core/version.hpp"

#include <algorithm>

namespace quorvel::cli {

namespace {

// The words after the command's own.
std::span<const std::string> after_word(std::span<const std::string> all_args)
{
    // For {"quorvel", "check", "a.json"} this gives {"a.json"}; a line of two or fewer words gives
    // an empty span.
    return all_args.size() > 2 ? all_args.subspan(2) : std::span<const std::string> {};
}

// A command that takes only the words after its own.
std::function<int(std::span<const std::string>)> with_rest(int (*run)(std::span<const std::string>))
{
    return [run](std::span<const std::string> all_args) { return run(after_word(all_args)); };
}

} // namespace

const Command& CommandTable::find(std::span<const std::string> all_args) const
{
    if (all_args.size() < 2)
        return without_word;
    const std::string& word = all_args[1];
    // Commands are searched in table order, and the first whose words include the word wins.
    for (const Command& command : commands)
        if (std::find(command.words.begin(), command.words.end(), word) != command.words.end())
            return command;
    return unknown_word;
}

CommandTable command_table(const CommandWiring& wiring)
{
    // without_word gets its copy before the words are set, so the no-word entry has no words of
    // its own. false lets it keep running after a failed write to standard output.
    Command desktop { {}, wiring.desktop_start, false };
    CommandTable table;
    table.without_word = desktop;
    desktop.words = { "tray", "app", "gui" };
    table.commands = {
        desktop,
        { { "-V", "version", "--version" },
            [](std::span<const std::string>) {
                print_out("{}\n", kRunningVersion);
                return 0;
            } },
        { { "demo" }, with_rest(run_demo) },
        { { "which" }, with_rest(run_which) },
        { { "check" }, with_rest(run_check) },
        { { "watch" },
            [wiring](std::span<const std::string> all_args) {
                // The wiring is captured by copy, so the loop's services are built only when watch
                // actually runs.
                return run_watch(all_args, wiring.maker, wiring.loop_services());
            },
            false },
        { { "parse-file" }, with_rest(run_parse_file) },
        { { "init-config" }, with_rest(run_init_config) },
        { { "self-update", "update" },
            [maker = wiring.maker](std::span<const std::string>) { return run_self_update(maker); } },
    };
    // An unrecognised word is not an error here: it prints the usage and exits with 0.
    table.unknown_word = { {}, [](std::span<const std::string>) {
                              print_usage();
                              return 0;
                          } };
    return table;
}

} // namespace quorvel::cli
