// The brand icon raster. Every pixel is sampled at its centre in 32-bit
// floating point, so the icon is the same on every machine.

#include "integration/brand_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::integration {

namespace {

struct Point {
    float x;
    float y;
};

struct Colour {
    float r;
    float g;
    float b;
};

float clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Inside when every edge that is not degenerate puts the point on the same
// side; points on an edge count as inside.
template <std::size_t N> bool inside(const std::array<Point, N>& poly, float u, float v)
{
    int sign = 0;
    for (std::size_t i = 0; i < N; ++i) {
        Point a = poly[i];
        Point b = poly[(i + 1) % N];
        float k = (b.x - a.x) * (v - a.y) - (b.y - a.y) * (u - a.x);
        if (std::fabs(k) <= 0.000001f)
            continue;
        int s = k > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

constexpr std::array<Point, 5> kGemOuter { { { 0.34f, 0.36f }, { 0.66f, 0.36f }, { 0.74f, 0.5f },
    { 0.5f, 0.78f }, { 0.26f, 0.5f } } };
constexpr std::array<Point, 5> kGemInner { { { 0.356f, 0.374f }, { 0.644f, 0.374f },
    { 0.716f, 0.5f }, { 0.5f, 0.752f }, { 0.284f, 0.5f } } };
constexpr std::array<Point, 3> kGlint { { { 0.37f, 0.385f }, { 0.48f, 0.385f },
    { 0.43f, 0.47f } } };

Colour lighten(Colour c, float amount)
{
    return { c.r + (255.0f - c.r) * amount, c.g + (255.0f - c.g) * amount,
        c.b + (255.0f - c.b) * amount };
}

// The amber gradient of the gem and of the sparkle's rim, t from 0 to 1.
Colour amber(float t)
{
    return { 253.0f - 8.0f * t, 230.0f - 72.0f * t, 138.0f - 127.0f * t };
}

std::uint8_t channel(float x)
{
    return static_cast<std::uint8_t>(std::clamp(std::round(x), 0.0f, 255.0f));
}

} // namespace

IconRgba brand_icon_rgba(std::uint32_t n)
{
    IconRgba icon;
    if (n == 0)
        return icon;
    icon.width = n;
    icon.height = n;
    icon.rgba.resize(static_cast<std::size_t>(n) * n * 4);
    const float pixel = 1.0f / static_cast<float>(n);

    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            float u = (static_cast<float>(x) + 0.5f) * pixel;
            float v = (static_cast<float>(y) + 0.5f) * pixel;

            // Background: a rounded square, its rim anti-aliased over one pixel.
            float qx = std::fabs(u - 0.5f) - 0.26f;
            float qy = std::fabs(v - 0.5f) - 0.26f;
            float ox = std::max(qx, 0.0f);
            float oy = std::max(qy, 0.0f);
            float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - 0.21f;
            float c = clamp01(0.5f - d / pixel);

            Colour base { 0.0f, 0.0f, 0.0f };
            float alpha = 0.0f;
            if (c != 0.0f) {
                float t = clamp01((v - 0.03f) / 0.94f);
                base = { 79.0f - 30.0f * t, 70.0f - 24.0f * t, 229.0f - 100.0f * t };
                if (v < 0.44f)
                    base = lighten(base, 0.06f);
                alpha = c;

                // The gem has hard edges: no anti-aliasing inside the square.
                if (inside(kGemOuter, u, v)) {
                    if (!inside(kGemInner, u, v)) {
                        base = { 180.0f, 83.0f, 9.0f };
                    } else {
                        base = amber(clamp01((v - 0.36f) / 0.42f));
                        if (v > 0.5f)
                            base = { base.r * 0.86f, base.g * 0.8f, base.b * 0.72f };
                        if (v < 0.47f && inside(kGlint, u, v))
                            base = lighten(base, 0.55f);
                    }
                }
            }

            // The sparkle, blended over the base with its own soft rim.
            float dx = u - 0.84f;
            float dy = v - 0.16f;
            float r0 = std::sqrt(dx * dx + dy * dy);
            float cs = clamp01(0.5f - (r0 - 0.1f) / pixel);
            if (cs > 0.0f) {
                float hx = u - 0.815f;
                float hy = v - 0.135f;
                Colour spark = std::sqrt(hx * hx + hy * hy) < 0.034f
                    ? Colour { 255.0f, 251.0f, 235.0f }
                    : amber(std::min(1.0f, r0 / 0.1f));
                base = { cs * spark.r + (1.0f - cs) * base.r, cs * spark.g + (1.0f - cs) * base.g,
                    cs * spark.b + (1.0f - cs) * base.b };
                alpha = cs + (1.0f - cs) * alpha;
            }

            std::uint8_t* out = &icon.rgba[(static_cast<std::size_t>(y) * n + x) * 4];
            out[0] = channel(base.r);
            out[1] = channel(base.g);
            out[2] = channel(base.b);
            out[3] = channel(alpha * 255.0f);
        }
    }
    return icon;
}

} // namespace quorvel::integration
