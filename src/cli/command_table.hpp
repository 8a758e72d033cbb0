#pragma once
// The program's words and what each runs: one table that the entry looks the
// command line up in. The desktop start and the production wiring stand
// above the console commands, so the entry hands them in.

#include "runtime/loop_services.hpp"
#include "update/maker_settings.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

/// What the entry hands the commands: the maker's settings, the watch loop's
/// real services, and the desktop start (which takes the whole command line).
struct CommandWiring {
    update::MakerSettings maker;
    std::function<runtime::LoopServices()> loop_services;
    std::function<int(std::span<const std::string> all_args)> desktop_start;
};

/// One command: its words, what it runs (given the whole command line, the
/// program's path first), and whether a failed write to standard output ends
/// it with an error. `watch` and the desktop application go on without
/// console output, saying so once; every other command fails with it.
struct Command {
    std::vector<std::string_view> words;
    std::function<int(std::span<const std::string> all_args)> run;
    bool output_failure_ends_in_error = true;
};

struct CommandTable {
    /// What a command line without a word runs: the desktop start.
    Command without_word;
    std::vector<Command> commands;
    /// What a word that no command has runs: the usage text (exit code 0).
    Command unknown_word;

    /// The command that the word after the program's path names.
    const Command& find(std::span<const std::string> all_args) const;
};

/// Every command of the program, wired to `wiring`.
CommandTable command_table(const CommandWiring& wiring);

} // namespace quorvel::cli
