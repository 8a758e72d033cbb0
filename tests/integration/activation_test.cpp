#include "desktop_launch.hpp"
#include "integration/activation.hpp"
#include "support/isolated_home.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quorvel::integration {

using namespace test_support;

TEST(make_open_link, encodes_every_byte_but_unreserved_ones_in_upper_case_hex)
{
    // Space becomes %20, '%' becomes %25 and '+' becomes %2B; "~_-." stays as is. The Korean
    // syllable's three UTF-8 bytes become %ED%95%9C in upper-case hex.
    EXPECT_EQ(make_open_link("https://a.b/c?d=e f&g=%+~_-.한"),
        "fennlow://open?u=https%3A%2F%2Fa.b%2Fc%3Fd%3De%20f%26g%3D%25%2B~_-.%ED%95%9C");
    // An empty URL gives the bare prefix ending in "u=".
    EXPECT_EQ(make_open_link(""), "fennlow://open?u=");
}

TEST(parse_open_link, gives_back_every_url_that_was_encoded)
{
    // The list includes an embedded NUL (the explicit length 8 keeps it), control bytes, and text
    // that already looks like escapes. All must come back unchanged after one encode and one
    // decode.
    const std::vector<std::string> urls { "", "https://www.barotem.com/item/1",
        "https://x/?a=1&b=2#frag", "id with spaces \"quotes\" 'apos' <tags> & %zz +plus",
        "한글 제목 🎮", std::string("nul\0byte", 8), "\x01\x1f\x7f", "%2B%" };
    for (const auto& url : urls)
        EXPECT_EQ(parse_open_link(make_open_link(url)), url) << url;
}

TEST(parse_open_link, decodes_or_rejects_by_the_rules)
{
    struct Case {
        std::string text;
        std::optional<std::string> url;
    };
    // '+' stays literal rather than becoming a space, and lower-case hex is accepted. Unescaped
    // reserved characters pass through. Truncated or non-hex escapes are rejected, as are %FF and
    // %C0%AF, whose decoded bytes are not valid UTF-8. The prefix must match exactly and in case,
    // with no leading space, and "u" must be followed by '='.
    const Case cases[] {
        { "fennlow://open?u=%2B", "+" },
        { "fennlow://open?u=%2b", "+" },
        { "fennlow://open?u=a+b", "a+b" },
        { "fennlow://open?u=", "" },
        { "fennlow://open?u=%ED%95%9c", "한" },
        { "fennlow://open?u=https://raw/unencoded?x=1", "https://raw/unencoded?x=1" },
        { "fennlow://open?u=%", std::nullopt },
        { "fennlow://open?u=abc%4", std::nullopt },
        { "fennlow://open?u=%4G", std::nullopt },
        { "fennlow://open?u=%G4", std::nullopt },
        { "fennlow://open?u=%FF", std::nullopt },
        { "fennlow://open?u=%C0%AF", std::nullopt },
        { "Fennlow://open?u=x", std::nullopt },
        { "fennlow://OPEN?u=x", std::nullopt },
        { "fennlow://open?U=x", std::nullopt },
        { "fennlow://open?u", std::nullopt },
        { " fennlow://open?u=x", std::nullopt },
        { "https://www.barotem.com/", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_open_link(c.text), c.url) << c.text;
}

TEST(open_url_command, opens_only_web_urls_each_as_one_argument)
{
    const std::filesystem::path chrome = "/opt/google/chrome/chrome";
    struct Case {
        std::string url;
        bool opened;
    };
    // The scheme is http or https in any letter case, followed by "://". Strings starting with '-'
    // are refused, as are file paths, other schemes and "https:/" with one slash. So no URL can
    // become a browser option.
    const Case cases[] {
        { "https://www.barotem.com/item/1", true },
        { "http://127.0.0.1:8080/x y;rm -rf ~", true },
        { "HTTPS://EXAMPLE.invalid/", true },
        { "hTtP://mixed.invalid/", true },
        { "", false },
        { "file:///etc/passwd", false },
        { "/etc/passwd", false },
        { "--user-data-dir=/tmp/evil", false },
        { "-x https://a", false },
        { "javascript:alert(1)", false },
        { "fennlow://open?u=x", false },
        { "https:/one-slash", false },
        { "httpx://a", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto with_chrome = open_url_command(c.url, chrome, false);
        auto without = open_url_command(c.url, std::nullopt, false);
        ASSERT_EQ(with_chrome.has_value(), c.opened);
        ASSERT_EQ(without.has_value(), c.opened);
        if (!c.opened)
            continue;
        // With a browser path the command is that path with the URL as its one argument. Spaces
        // and ';' stay inside that argument because no shell is involved.
        EXPECT_EQ(*with_chrome, (platform::Command { chrome.string(), { c.url } }));
        // Without a browser path the command falls back to xdg-open.
        EXPECT_EQ(*without, (platform::Command { "xdg-open", { c.url } }));
    }
}

TEST(open_url_command, adds_no_sandbox_only_as_root)
{
    auto as_root = open_url_command("https://a.invalid/", "/usr/bin/chromium", true);
    ASSERT_TRUE(as_root);
    // The third argument true means running as root; then --no-sandbox comes before the URL.
    EXPECT_EQ(as_root->args, (std::vector<std::string> { "--no-sandbox", "https://a.invalid/" }));
    auto as_user = open_url_command("https://a.invalid/", "/usr/bin/chromium", false);
    ASSERT_TRUE(as_user);
    EXPECT_EQ(as_user->args, (std::vector<std::string> { "https://a.invalid/" }));
}

TEST(app_identity_entry, names_the_scheme_and_quotes_the_executable)
{
    // In Exec the path is double-quoted because it holds spaces. '%' is doubled to "%%", and each
    // '"' is escaped with a backslash whose backslash is doubled again by the entry's string
    // escaping. %u takes the single link.
    EXPECT_EQ(app_identity_entry("/opt/my apps/100% \"q\"/quorvel"),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=토링이\n"
        "Exec=\"/opt/my apps/100%% \\\\\"q\\\\\"/quorvel\" --open-url %u\n"
        "MimeType=x-scheme-handler/fennlow;\n"
        "Icon=Kelvask.Quorvel\n"
        "NoDisplay=true\n");
}

// The desktop's own reader starts the program with the whole link as the
// argument after --open-url, whatever the executable's folder is called.
TEST(app_identity_entry, desktop_launch_passes_the_link_as_one_argument)
{
    TempDir dir;
    // The folder name carries shell metacharacters, quotes and a backslash, to show that the
    // entry's quoting holds them all.
    auto folder = dir / "my apps $HOME `id` \"q\" it's \\ here";
    std::filesystem::create_directories(folder);
    write_recording_program(folder / "quorvel", dir / "record");
    write_file(dir / "Kelvask.Quorvel.desktop", app_identity_entry(folder / "quorvel"));

    std::string link = make_open_link("https://www.barotem.com/item/1 2?a=b&c=\"d\"");
    // An empty string means GLib launched the entry without error.
    ASSERT_EQ(launch_desktop_entry(dir / "Kelvask.Quorvel.desktop", link), "");

    auto lines = recorded_lines(dir / "record");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "--open-url");
    EXPECT_EQ(lines[2], link);
}

TEST(register_app_identity, writes_the_entry_and_makes_it_the_scheme_handler)
{
    IsolatedHome home;

    register_app_identity();
    // A second call still leaves a single entry under the same file name.
    register_app_identity(); // rewritten at every start, still one entry

    auto entry = read_file(home / "data" / "applications" / "Kelvask.Quorvel.desktop");
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/fennlow;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find(" --open-url %u\n"), std::string::npos) << entry;
    // xdg-mime must report this entry as the default handler for the scheme.
    auto query = run_process({ "xdg-mime", "query", "default", "x-scheme-handler/fennlow" });
    EXPECT_EQ(query.out, "Kelvask.Quorvel.desktop\n") << query.err;
}

TEST(register_app_identity, ignores_an_unwritable_folder)
{
    IsolatedHome home;
    write_file(home / "data", "a file where the folder should be");
    // A file where the data folder belongs makes writing impossible. The call reports nothing and
    // must leave that file untouched.
    register_app_identity();
    EXPECT_EQ(read_file(home / "data"), "a file where the folder should be");
}

} // namespace quorvel::integration
