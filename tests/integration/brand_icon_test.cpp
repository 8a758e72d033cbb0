// The brand icon raster against its reference pixels.

#include "integration/brand_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace quorvel::integration {

namespace {

// One reference pixel: where it is, and the RGBA it must have.
struct Pixel {
    std::uint32_t x, y;
    std::array<int, 4> rgba;
};

std::array<int, 4> pixel_at(const IconRgba& icon, std::uint32_t x, std::uint32_t y)
{
    // Pixels are stored row by row with 4 bytes each: at width 32, (16,2) starts at (2*32+16)*4 =
    // 320. size_t keeps the product from wrapping in 32 bits.
    const std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
    // No bounds are checked, so callers must stay inside the icon.
    return { p[0], p[1], p[2], p[3] };
}

void expect_pixels(std::uint32_t n, std::initializer_list<Pixel> table)
{
    IconRgba icon = brand_icon_rgba(n);
    // Size is asserted before any lookup, because pixel_at would read out of range on a smaller
    // buffer.
    ASSERT_EQ(icon.width, n);
    ASSERT_EQ(icon.height, n);
    ASSERT_EQ(icon.rgba.size(), std::size_t(n) * n * 4);
    for (const Pixel& want : table)
        EXPECT_EQ(pixel_at(icon, want.x, want.y), want.rgba)
            << "N=" << n << " at (" << want.x << ", " << want.y << ")";
    // Whatever the table says, the four corners of the square must be fully transparent.
    for (auto [x, y] : { std::pair { 0u, 0u }, { n - 1, 0u }, { 0u, n - 1 }, { n - 1, n - 1 } })
        EXPECT_EQ(pixel_at(icon, x, y), (std::array<int, 4> { 0, 0, 0, 0 }))
            << "corner " << x << "," << y;
}

} // namespace

TEST(brand_icon_rgba, matches_reference_pixels_at_32)
{
    // Each row gives a coordinate and the exact RGBA value the raster must produce there at this
    // size.
    expect_pixels(32,
        {
            { 0, 0, { 0, 0, 0, 0 } },
            { 16, 2, { 88, 80, 226, 255 } },
            { 16, 29, { 51, 47, 134, 255 } },
            { 1, 16, { 64, 58, 177, 255 } },
            { 16, 16, { 215, 163, 65, 255 } },
            { 9, 16, { 180, 83, 9, 255 } },
            { 16, 20, { 213, 146, 38, 255 } },
            { 13, 12, { 254, 241, 198, 255 } },
            { 26, 5, { 252, 218, 117, 255 } },
            { 25, 3, { 255, 251, 235, 255 } },
            { 30, 5, { 95, 83, 204, 175 } },
        });
}

TEST(brand_icon_rgba, matches_reference_pixels_at_64)
{
    // At 64 the rim pixel (1,32) is only partly opaque, while at 32 the same place is opaque.
    expect_pixels(64,
        {
            { 0, 0, { 0, 0, 0, 0 } },
            { 32, 2, { 89, 81, 230, 255 } },
            { 32, 61, { 49, 46, 130, 255 } },
            { 1, 32, { 64, 58, 178, 20 } },
            { 32, 32, { 215, 164, 67, 255 } },
            { 32, 41, { 213, 144, 37, 255 } },
            { 26, 25, { 254, 241, 197, 255 } },
            { 53, 10, { 253, 226, 131, 255 } },
            { 51, 7, { 255, 251, 235, 255 } },
            { 60, 10, { 110, 90, 185, 255 } },
        });
}

TEST(brand_icon_rgba, side_zero_is_empty)
{
    // A side of zero gives an empty buffer and zero dimensions rather than failing.
    IconRgba icon = brand_icon_rgba(0);
    EXPECT_TRUE(icon.rgba.empty());
    EXPECT_EQ(icon.width, 0u);
    EXPECT_EQ(icon.height, 0u);
}

// The gem is drawn without anti-aliasing: every pixel well inside the square
// is opaque, so partial alpha appears only at the square's rim and the
// sparkle's rim.
TEST(brand_icon_rgba, inner_pixels_are_opaque)
{
    // Rows 8 to 55 and columns 8 to 47 are checked; ASSERT stops at the first failing pixel
    // instead of flooding the output.
    IconRgba icon = brand_icon_rgba(64);
    for (std::uint32_t y = 8; y < 56; ++y)
        for (std::uint32_t x = 8; x < 48; ++x)
            ASSERT_EQ(pixel_at(icon, x, y)[3], 255) << x << "," << y;
}

} // namespace quorvel::integration
