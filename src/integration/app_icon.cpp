/*
 * Turns the brand raster into PNG files in the user's hicolor icon theme and tells notifications
 * which icon to name. app_icon_file builds each file's path from the theme folder, encode_png
 * turns one square RGBA buffer into PNG bytes with libpng's simplified API, and install_app_icon
 * runs both over every side in kAppIconSides. notification_icon returns a file path only after
 * install_app_icon has written the 64-pixel file.
 */
#include "integration/app_icon.hpp"

#include "integration/identity.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/user_file.hpp"

#include <fmt/format.h>
#include <png.h>

#include <cstdlib>
#include <system_error>

namespace quorvel::integration {

namespace fs = std::filesystem;

std::optional<fs::path> app_icon_file(std::uint32_t side, const platform::EnvLookup& env)
{
    auto theme = platform::icon_theme_folder(env);
    if (!theme)
        return std::nullopt;
    // For side 48 this gives <theme>/48x48/apps/<icon name>.png; the folder name repeats the side
    // through the positional {0}.
    return *theme / fmt::format("{0}x{0}", side) / "apps" / fmt::format("{}.png", kAppIconName);
}

Result<std::string> encode_png(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
{
    // The length is checked before libpng reads the buffer: a 2 × 2 image needs exactly 16 bytes,
    // and a zero side is refused outright.
    if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4)
        return fail("아이콘 크기가 맞지 않습니다");
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the needed byte count in size; the row stride of 0
    // means rows are packed, width × 4 bytes each.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return fail_fmt("PNG 인코딩 실패: {}", image.message);
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        return fail_fmt("PNG 인코딩 실패: {}", image.message);
    // The second call sets size to the bytes actually written, so the string is trimmed to the
    // real PNG length.
    png.resize(size);
    return png;
}

Result<void> install_app_icon(const IconRaster& raster, const platform::EnvLookup& env)
{
    for (std::uint32_t side : kAppIconSides) {
        auto file = app_icon_file(side, env);
        if (!file)
            return fail("홈 폴더를 찾을 수 없습니다");
        // The raster is asked once per side; a wrong-sized buffer stops the loop, leaving the
        // sides already written in place.
        auto png = encode_png(raster(side), side, side);
        if (!png)
            return std::unexpected(png.error());
        std::error_code ec;
        fs::create_directories(file->parent_path(), ec);
        if (ec)
            return fail_fmt("아이콘 폴더 생성 실패: {}", ec.message());
        auto saved = platform::replace_user_file(*file, *png);
        if (!saved)
            return fail_fmt("아이콘 저장 실패: {}", saved.error().message());
    }
    return {};
}

std::string notification_icon(const platform::EnvLookup& env)
{
    std::error_code ec;
    if (auto file = app_icon_file(64, env); file && fs::is_regular_file(*file, ec))
        return file->string();
    return std::string(kAppIconName);
}

} // namespace quorvel::integration
