// `parse-file <url> <html>` as a whole process.

#include "build_config.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quorvel::cli {

using namespace test_support;

namespace {

// site_url is built from kSiteHost so the parser accepts it. run prepends parse-file to the given
// arguments and starts the binary with the isolated home.
class ParseFile : public ::testing::Test {
protected:
    TempDir home;
    std::string site_url = "https://" + std::string(kSiteHost) + "/product/lists/9?page=1";

    ProcessResult run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv { "parse-file" };
        argv.insert(argv.end(), args.begin(), args.end());
        return run_quorvel(argv, isolated_home(home.path()));
    }
};

} // namespace

// The fixture page yields a header with the count, then one line per listing: price right-aligned
// in 8 characters, quantity, marker, title and id. The third line's id is made of the title, # and
// the price.
TEST_F(ParseFile, prints_the_listings_with_character_widths)
{
    auto r = run({ site_url, fixture_path("barotem_list.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
        "[barotem] 매물 4개 파싱\n"
        "  -     1250원  수량 5~20만        [on] 아데나 1억 팝니다 (즉시 거래)  (id=1234567)\n"
        "  -     9800원  수량 5000~10000만  ⚫ 아데나 1억 5000만 일괄  (id=1234568)\n"
        "  -    50000원  수량 0~0만           무게 증가 반지  (id=무게 증가 반지#50000)\n"
        "  -     3300원  수량 3~3만           아데나 3만 팝니다  (id=1234570)\n");
}

// The page may come through a pipe: standard input, or a shell's `<(…)`.
TEST_F(ParseFile, reads_the_page_from_a_pipe)
{
    // The output from the regular file is the baseline, and both pipe cases must match it byte for
    // byte.
    const std::string page = fixture_path("barotem_list.html").string();
    const auto from_file = run({ site_url, page });
    ASSERT_EQ(from_file.exit_code, 0);
    ProcessOptions piped = isolated_home(home.path());
    // The page bytes become the child's standard input, which the first case reads back through
    // the /dev/stdin path.
    piped.input = read_file(page);
    // In the second case, bash gets the binary, url and page as $0, $1 and $2 and execs the
    // program. Process substitution hands it a /dev/fd path backed by a pipe rather than a regular
    // file.
    struct Case {
        const char* name;
        ProcessResult result;
    } cases[] = {
        { "/dev/stdin", run_quorvel({ "parse-file", site_url, "/dev/stdin" }, piped) },
        { "<(cat page)",
            run_process({ "bash", "-c", "exec \"$0\" parse-file \"$1\" <(cat \"$2\")",
                            quorvel_binary(), site_url, page },
                isolated_home(home.path())) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.exit_code, 0);
        EXPECT_EQ(c.result.err, "");
        EXPECT_EQ(c.result.out, from_file.out);
    }
}

// A listing with only a minimum shows that value alone, while one with only a maximum shows -.
// With no title or marker, the padding after the quantity runs straight into the id. Huge prices
// and quantities widen their fields instead of being truncated.
TEST_F(ParseFile, quantity_column_and_long_values)
{
    std::string page
        = "<a class=newlists_goods_content id=1><ul><li>최소 5만</li></ul><h3>7원</h3></a>"
          "<a class=newlists_goods_content id=2><ul><li>최대 5만</li></ul><h3>8원</h3></a>"
          "<a class=newlists_goods_content id=3><p class=product_name>가나</p>"
          "<ul><li>최소 123456789만</li><li>최대 999999999만</li></ul><h3>123456789012원</h3></a>";
    write_file(home / "page.html", page);
    auto r = run({ site_url, (home / "page.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
        "[barotem] 매물 3개 파싱\n"
        "  -        7원  수량 5만"
            + std::string(15, ' ')
            + "(id=1)\n"
              "  -        8원  수량 -"
            + std::string(16, ' ')
            + "(id=2)\n"
              "  - 123456789012원  수량 123456789~999999999만   가나  (id=3)\n");
}

// Twenty listings priced i*100 print the first 15, each price right-aligned to width 8 as the
// {:>8} format builds. Then comes a blank line and the remainder, 20 - 15 = 5, as a count.
TEST_F(ParseFile, shows_fifteen_listings_then_the_rest_as_a_count)
{
    std::string page = "<html><body>";
    for (int i = 1; i <= 20; ++i)
        page += fmt::format("<a class=newlists_goods_content id={}><h3>{}원</h3></a>", i, i * 100);
    page += "</body></html>";
    write_file(home / "page.html", page);
    auto r = run({ site_url, (home / "page.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    std::string expected = "[barotem] 매물 20개 파싱\n";
    for (int i = 1; i <= 15; ++i)
        expected += fmt::format("  - {:>8}원  수량 -{}(id={})\n", i * 100, std::string(16, ' '), i);
    expected += "\n  ... 외 5개\n";
    EXPECT_EQ(r.out, expected);
}

// Exactly 15 listings end at the 15th line with no count tail. An empty file parses as 0 listings,
// exits 0 and prints only the header.
TEST_F(ParseFile, fifteen_listings_have_no_tail_and_an_empty_page_lists_none)
{
    std::string page;
    for (int i = 1; i <= 15; ++i)
        page += fmt::format("<a class=newlists_goods_content id={}><h3>1원</h3></a>", i);
    write_file(home / "fifteen.html", page);
    auto r = run({ site_url, (home / "fifteen.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.ends_with("(id=15)\n")) << r.out;

    write_file(home / "empty.html", "");
    r = run({ site_url, (home / "empty.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[barotem] 매물 0개 파싱\n");
}

// Missing arguments exit 2 and every other failure exits 1, each with empty standard output and
// one line on standard error. The unsupported site is reported even for a file that does not
// exist, so the site check comes first. /dev/zero never ends, so the 64 MiB limit must hold while
// reading and not only from the file size. huge.html is one byte over, 67108865 bytes, and is
// refused the same way.
TEST_F(ParseFile, failures_print_one_line_on_standard_error)
{
    write_file(home / "page.html", "<a class=newlists_goods_content><h3>1원</h3></a>");
    // A lone Latin-1 byte, which is not valid UTF-8, so reading the file as text fails.
    write_file(home / "latin1.html", "<p>caf\xe9</p>");
    std::filesystem::create_directories(home / "folder.html");
    write_file(home / "huge.html", "");
    std::filesystem::resize_file(home / "huge.html", 64 * 1024 * 1024 + 1);
    std::string page = (home / "page.html").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int exit_code;
    } cases[] = {
        { {}, "usage: quorvel parse-file <url> <html파일>\n", 2 },
        { { site_url }, "usage: quorvel parse-file <url> <html파일>\n", 2 },
        { { "https://elsewhere.example/x", page },
            "지원하지 않는 사이트: https://elsewhere.example/x\n", 1 },
        // The site is checked before the file is read.
        { { "https://elsewhere.example/x", "/no/such/file" },
            "지원하지 않는 사이트: https://elsewhere.example/x\n", 1 },
        { { site_url, (home / "missing.html").string() },
            "read html file: No such file or directory (os error 2)\n", 1 },
        { { site_url, (home / "folder.html").string() },
            "read html file: Is a directory (os error 21)\n", 1 },
        { { site_url, (home / "latin1.html").string() },
            "read html file: stream did not contain valid UTF-8\n", 1 },
        // Input without end, and a file beyond the page limit.
        { { site_url, "/dev/zero" }, "read html file: 파일이 너무 큽니다(최대 64 MiB)\n", 1 },
        { { site_url, (home / "huge.html").string() },
            "read html file: 파일이 너무 큽니다(최대 64 MiB)\n", 1 },
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.err;
    }
}

// Page text reaches the terminal with its control characters escaped: no
// escape sequence runs, and no id starts a line of its own.
TEST_F(ParseFile, control_characters_of_page_text_are_shown_escaped)
{
    // The id attribute holds an encoded newline followed by text shaped like another listing line,
    // and the title holds terminal escape and bell bytes. The expected output shows these as \n,
    // \x1b and \x07 escapes, so the forged text stays inside the one id on one line.
    write_file(home / "page.html",
        "<a class=newlists_goods_content id=\"1&#10;  -        1원  수량 -\">"
        "<p class=product_name>\x1b]0;title\x07\x1b[31m빨강\x1b[0m</p><h3>5원</h3></a>");
    auto r = run({ site_url, (home / "page.html").string() });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
        "[barotem] 매물 1개 파싱\n"
        "  -        5원  수량 -              \\x1b]0;title\\x07\\x1b[31m빨강\\x1b[0m  "
        "(id=1\\n  -        1원  수량 -)\n");
}

} // namespace quorvel::cli
