#pragma once
// Regular expressions over UTF-8 text (PCRE2 with UTF and Unicode
// properties, so "\s" is any Unicode white space). A Regex is compiled once,
// on its first use, and may then be used by several threads at once.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::adapters {

/// One match: the whole matched text and its capture groups (index 0 is the
/// whole match; a group that did not take part is an empty view).
struct RegexMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::string_view> groups;

    std::string_view group(std::size_t index) const
    {
        return index < groups.size() ? groups[index] : std::string_view();
    }
};

class Regex {
public:
    /// Keeps the pattern text; compiles it on first use. A pattern that does
    /// not compile ends the process (it is a fault of the program).
    explicit constexpr Regex(std::string_view pattern)
        : pattern_(pattern)
    { }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    std::string_view pattern() const { return pattern_; }

    /// The leftmost match starting at or after byte offset `from`. Text that
    /// is not valid UTF-8 never matches, nor does an offset inside a
    /// character.
    std::optional<RegexMatch> find(std::string_view subject, std::size_t from = 0) const;

    /// Every non-overlapping match, from left to right.
    std::vector<RegexMatch> find_all(std::string_view subject) const;

private:
    /// `find` on a subject already known to be valid UTF-8.
    std::optional<RegexMatch> find_in_valid(std::string_view subject, std::size_t from) const;
    /// The compiled pattern (a pcre2_code).
    void* code() const;

    std::string_view pattern_;
    mutable std::once_flag compiled_;
    mutable void* code_ = nullptr;
};

} // namespace quorvel::adapters
