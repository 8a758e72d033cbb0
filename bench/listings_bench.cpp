// parse_listings on generated list pages of 1,000 rows (about 1 MB) and of
// 10,000 rows: time per page and per row, and the process's peak memory.
// Run each size alone for its own peak: --benchmark_filter=Rows/1000

#include "adapters/barotem.hpp"
#include "adapters/html.hpp"
#include "adapters/nesting_limit.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

using namespace quorvel;

namespace {

/// A list page in the layout of the marketplace, about 1 KB per row.
std::string generated_page(int rows)
{
    std::string page
        = "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>목록</title>"
          "<script>window.__list = { page: 1 };</script></head><body><header>바로템</header>"
          "<section class=\"filters\"><div class=\"lists_options\"><div>서버</div><ul>"
          "<li data-title=\"opt1\" data-opt1=\"1\"><p>데포로쥬</p></li></ul></div></section>"
          "<main class=\"newlists\">\n";
    for (int i = 0; i < rows; ++i) {
        page += fmt::format(
            "<a class=\"newlists_goods_content\" id=\"{}\" href=\"/product/view/{}\">\n"
            "  <div class=\"goods_img\"><img src=\"/img/goods/{}.png\" alt=\"\"></div>\n"
            "  <div class=\"goods_info\">\n"
            "    <p class=\"product_name\">  아데나 {}억 {}000만 팝니다 빠른 거래 원합니다 ({}번)  "
            "</p>\n"
            "    <ul class=\"goods_amount\"><li>최소 <b>{}</b>만</li><li>최대 {}만</li></ul>\n"
            "    <div class=\"goods_badges\"><span class=\"badge\"> </span><span "
            "class=\"badge\">즉시</span>"
            "<span class=\"badge\">안전거래</span></div>\n"
            "    <h3 class=\"goods_price\">{},000원</h3>\n"
            "    <p class=\"goods_unit\">만당&nbsp;{}원</p>\n"
            "    <p class=\"onoffline {}\">{}</p>\n"
            "    <div class=\"seller_info\"><span class=\"level\">Lv.{}</span>"
            "<em class=\"grade\">우수 판매자</em><i class=\"icon\"></i></div>\n"
            "    <div class=\"goods_meta\"><time datetime=\"2026-12-16T04:{:02}:00\">방금 전</time>"
            "<b>조회 {}</b></div>\n"
            "  </div>\n"
            "</a>\n",
            1000000 + i, 1000000 + i, i % 97, 1 + i % 9, i % 10, i, 5 + i % 50, 100 + i % 900,
            10 + i % 500, 1000 + i % 9000, i % 2 ? "on" : "off", i % 2 ? "접속중" : "부재중",
            i % 99, i % 60, i * 7 % 1000);
    }
    page += "</main><footer><a href=\"?page=2\">다음</a></footer></body></html>";
    return page;
}

double peak_rss_mb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Rows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string page = generated_page(rows);
    std::size_t found = 0;
    for (auto _ : state) {
        auto listings = adapters::barotem_adapter().parse_listings(
            page, "https://host.example/product/lists/1");
        found = listings ? listings->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    if (found != static_cast<std::size_t>(rows))
        state.SkipWithError("wrong number of listings");
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
    state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
    state.counters["time_per_row"] = benchmark::Counter(static_cast<double>(rows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(Rows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// The HTML parse alone, for the share of the library in a call.
void ParseOnly(benchmark::State& state)
{
    const std::string page = generated_page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = adapters::html::Document::parse(page);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(ParseOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

/// The depth scan that guards the parser against pathological nesting.
void NestingScan(benchmark::State& state)
{
    const std::string page = generated_page(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(adapters::html::nesting_cuts(page));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(NestingScan)->Arg(1000)->Unit(benchmark::kMillisecond);

std::string repeated(std::string_view piece, std::int64_t count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

/// One row whose title holds N amounts ("1만 " repeated): the time must grow
/// in proportion to N (compare 40,000 with 80,000).
void TitleOfManyAmounts(benchmark::State& state)
{
    const std::string page
        = "<a class=\"newlists_goods_content\" id=\"1\"><p class=\"product_name\">"
        + repeated("1만 ", state.range(0)) + "</p><h3>1,000원</h3></a>";
    for (auto _ : state) {
        auto listings = adapters::barotem_adapter().parse_listings(page, "https://host.example/");
        benchmark::DoNotOptimize(listings);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(TitleOfManyAmounts)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

/// 200 rows, each holding N nested spans: the time must grow in proportion
/// to N (compare 2,000 with 4,000).
void RowsOfNestedSpans(benchmark::State& state)
{
    const std::int64_t depth = state.range(0);
    const std::string row = "<a class=\"newlists_goods_content\" id=\"1\"><h3>1,000원</h3>"
        + repeated("<span>", depth) + "1만" + repeated("</span>", depth) + "</a>";
    const std::string page = repeated(row, 200);
    for (auto _ : state) {
        auto listings = adapters::barotem_adapter().parse_listings(page, "https://host.example/");
        benchmark::DoNotOptimize(listings);
    }
    state.SetComplexityN(depth);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(RowsOfNestedSpans)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

/// Pages that HTML5 keeps shallow although they never close much: the depth
/// scan and the parse stay linear.
void SloppyMarkup(benchmark::State& state)
{
    const std::string page
        = repeated(
              "<div><span><span><span><span><span><span><span><span><span>x</div>", state.range(0))
        + repeated("<p><span>note", state.range(0));
    for (auto _ : state) {
        auto listings = adapters::barotem_adapter().parse_listings(page, "https://host.example/");
        benchmark::DoNotOptimize(listings);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(SloppyMarkup)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

/// The fixed cost of one call: parser set-up and an empty page.
void EmptyPage(benchmark::State& state)
{
    for (auto _ : state) {
        auto listings = adapters::barotem_adapter().parse_listings("", "https://host.example/");
        benchmark::DoNotOptimize(listings);
    }
}
BENCHMARK(EmptyPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
