#pragma once
// The closed enumerations of the configuration records. Each variant's number
// is its declaration order, which other tables index by; in JSON only the
// lower-case names occur.

#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvel::records {

/// Sell-side ("low": the lowest unit price is best) or buy-side ("high").
enum class WatchDirection : std::uint8_t { Low, High };
/// Comparison of a quantity condition.
enum class CmpOp : std::uint8_t { Lte, Eq, Gte };
/// Sound of the toast notifications.
enum class NotifySound : std::uint8_t { Default, Im, Mail, Reminder, Sms, Silent };
/// Text size of the window's recent-alert list.
enum class FontSize : std::uint8_t { Small, Normal, Large, XLarge };

template <class E>
struct EnumNames;

template <>
struct EnumNames<WatchDirection> {
    static constexpr std::array<std::string_view, 2> names { "low", "high" };
};
template <>
struct EnumNames<CmpOp> {
    static constexpr std::array<std::string_view, 3> names { "lte", "eq", "gte" };
};
template <>
struct EnumNames<NotifySound> {
    static constexpr std::array<std::string_view, 6> names { "default", "im", "mail", "reminder",
        "sms", "silent" };
};
template <>
struct EnumNames<FontSize> {
    static constexpr std::array<std::string_view, 4> names { "small", "normal", "large", "x_large" };
};

/// The JSON name of a variant.
template <class E>
constexpr std::string_view enum_name(E value)
{
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

/// Every variant of E, in declaration order.
template <class E>
constexpr auto enum_variants()
{
    std::array<E, EnumNames<E>::names.size()> all {};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<E>(i);
    return all;
}

/// The error for a name that is none of E's names: quotes the name and
/// lists the accepted ones in declared order.
template <class E>
Error unknown_variant_error(std::string_view name)
{
    std::string accepted;
    for (auto accepted_name : EnumNames<E>::names) {
        if (!accepted.empty())
            accepted += ", ";
        accepted += fmt::format("\"{}\"", accepted_name);
    }
    return Error(fmt::format("알 수 없는 값 \"{}\" (허용: {})", name, accepted));
}

/// Maps a name to its variant, compared byte for byte.
template <class E>
Result<E> enum_from_name(std::string_view name)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::unexpected(unknown_variant_error<E>(name));
}

/// The comparison as the window and the watch summary show it: "이하",
/// "동일" or "이상".
constexpr const char* cmp_op_label(CmpOp op)
{
    switch (op) {
    case CmpOp::Lte:
        return "이하";
    case CmpOp::Eq:
        return "동일";
    case CmpOp::Gte:
        return "이상";
    }
    return "이상";
}

} // namespace quorvel::records
