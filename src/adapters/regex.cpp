#include "adapters/regex.hpp"

#include "core/console.hpp"
#include "core/text.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <memory>

namespace quorvel::adapters {

void* Regex::code() const
{
    std::call_once(compiled_, [this] {
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()),
            pattern_.size(), PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
        if (!code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error_code, message, sizeof message);
            print_err_line(fmt::format("regex {}: {} at {}", pattern_,
                reinterpret_cast<const char*>(message), static_cast<std::size_t>(error_offset)));
            std::abort();
        }
        // The JIT is only a speed-up; the interpreter gives the same matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        code_ = code;
    });
    return code_;
}

namespace {

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t from) const
{
    // The subject's UTF-8 is checked here once, not by the matcher.
    if (!is_valid_utf8(subject))
        return std::nullopt;
    return find_in_valid(subject, from);
}

std::optional<RegexMatch> Regex::find_in_valid(std::string_view subject, std::size_t from) const
{
    auto* compiled = static_cast<pcre2_code*>(code());
    if (from > subject.size())
        return std::nullopt;
    // Matching without the check needs a start on a character boundary.
    if (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80)
        return std::nullopt;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(compiled, nullptr));
    if (!data)
        return std::nullopt;
    // Without PCRE2_NO_UTF_CHECK every call would check the whole subject
    // again: a search for every match of a long text would be quadratic.
    int rc = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
        from, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    if (rc <= 0)
        return std::nullopt;

    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    RegexMatch match;
    match.start = ovector[0];
    match.end = ovector[1];
    std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    match.groups.reserve(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        PCRE2_SIZE begin = ovector[2 * i];
        PCRE2_SIZE end = ovector[2 * i + 1];
        if (begin == PCRE2_UNSET || end < begin)
            match.groups.emplace_back();
        else
            match.groups.push_back(subject.substr(begin, end - begin));
    }
    return match;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const
{
    std::vector<RegexMatch> matches;
    if (!is_valid_utf8(subject))
        return matches;
    std::size_t from = 0;
    while (from <= subject.size()) {
        auto match = find_in_valid(subject, from);
        if (!match)
            break;
        std::size_t next = match->end;
        if (match->end == match->start) {
            // An empty match: step over one whole character before going on.
            next = match->end + 1;
            while (
                next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
                ++next;
        }
        matches.push_back(std::move(*match));
        from = next;
    }
    return matches;
}

} // namespace quorvel::adapters
