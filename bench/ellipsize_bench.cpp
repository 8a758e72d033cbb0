// Shortening a listing title to its row: the cost of one call for titles of
// 1 KB to 100 KB cut to a 300-point row, in an ImGui context without a
// window (a built default font atlas). Each alert row calls it every frame.
//   build/bench/bench_ellipsize

#include "app/ui/text.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

using namespace quorvel;

namespace {

// A title of about `bytes` bytes: Hangul, Latin and digits, as real ones.
std::string long_title(std::size_t bytes)
{
    std::string title;
    while (title.size() < bytes)
        title += "집행검 +9 팝니다 Lv.85 급처 ";
    return title;
}

void BM_ellipsize(benchmark::State& state)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();

    const std::string title = long_title(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(app::ui::ellipsize(title, 300.0f));
    state.SetLabel(std::to_string(title.size()) + " bytes");

    ImGui::EndFrame();
    ImGui::DestroyContext(context);
}

} // namespace

BENCHMARK(BM_ellipsize)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
