#pragma once
// The pages the rendering tests serve.

#include "support/test_server.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

namespace fetch_test {

/// A plain page of some 3 KB whose rows are in its source.
inline std::string static_page()
{
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += "<li class=\"row\">static row " + std::to_string(i) + " 시세 1,000원</li>\n";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>static</title></head>"
           "<body><ul>\n"
        + rows + "</ul></body></html>";
}

/// A page whose rows exist only after its script ran, 400 ms after load.
inline std::string scripted_page()
{
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>scripted</title></head>
<body><ul id="list"></ul>
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var list = document.getElementById('list');
    for (var i = 0; i < 60; i++) {
      var li = document.createElement('li');
      li.className = 'row';
      li.textContent = 'built row ' + i + ' 매물 ' + (1000 + i) + '원';
      list.appendChild(li);
    }
  }, 400);
});
</script></body></html>)";
}

/// A page that keeps growing, so its length never settles.
inline std::string never_settling_page()
{
    return R"(<!doctype html><html><head><title>growing</title></head><body><div id="log"></div>
<script>
setInterval(function () {
  document.getElementById('log').appendChild(document.createTextNode('tick tick tick tick '));
}, 100);
</script></body></html>)";
}

/// A page whose document never finishes loading: its script never arrives.
inline std::string never_loading_page()
{
    return R"(<!doctype html><html><head><title>stuck</title><script src="/hang.js"></script></head>
<body>waiting</body></html>)";
}

/// A page under 201 bytes, also once rendered.
inline std::string tiny_page()
{
    return "<html><body>tiny</body></html>";
}

/// A page that opens every kind of JavaScript dialog while it loads, then a
/// row of what they returned, then a few more alerts soon after it loaded,
/// as a page's late scripts do.
inline std::string dialog_page()
{
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += "<li class=\"row\">dialog row " + std::to_string(i) + " 시세 1,000원</li>\n";
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>dialogs</title>
<script>alert('before the rows');</script></head><body><ul id="list">
)" + rows
        + R"(</ul><script>
var confirmed = confirm('sure?');
var named = prompt('name?', 'typed');
for (var i = 0; i < 10; i++) alert('loop ' + i);
var li = document.createElement('li');
li.textContent = 'after the dialogs: confirm=' + confirmed + ' prompt=' + named;
document.getElementById('list').appendChild(li);
var later = 0;
function alert_later() {
  alert('later ' + later);
  if (++later < 3) setTimeout(alert_later, 300);
}
setTimeout(alert_later, 300);
</script></body></html>)";
}

/// A port of 127.0.0.1 where nothing listens: a server's that has stopped.
inline std::uint16_t closed_port()
{
    return TestServer().port();
}

/// Pages that cannot be opened, each with the cause the render names:
/// /unavailable (503 with a body of its own), /missing (404 with a body),
/// /moved-to-unavailable (a redirect to /unavailable), /loop (a redirect to
/// itself), and a port where nothing listens.
struct FailingPage {
    std::string url;
    std::string cause;
};
inline std::vector<FailingPage> serve_failing_pages(TestServer& server)
{
    const std::string error_body
        = "<html><body><h1>Service Unavailable</h1>" + std::string(400, '.') + "</body></html>";
    server.route("GET", "/unavailable", Response { 503, "text/html", error_body, false });
    server.route("GET", "/missing", Response { 404, "text/html", error_body, false });
    server.route("GET", "/moved-to-unavailable",
        Response { 302, "text/html", "", false, false, server.url("/unavailable") });
    server.route("GET", "/loop", Response { 302, "text/html", "", false, false, "/loop" });
    return {
        { server.url("/unavailable"), "HTTP 503" },
        { server.url("/missing"), "HTTP 404" },
        { server.url("/moved-to-unavailable"), "HTTP 503" },
        { server.url("/loop"), "net::ERR_TOO_MANY_REDIRECTS" },
        { "http://127.0.0.1:" + std::to_string(closed_port()) + "/list",
            "net::ERR_CONNECTION_REFUSED" },
    };
}

/// Serves all of them: /static, /scripted, /growing, /stuck (with /hang.js), /tiny, /dialogs.
inline void serve_pages(TestServer& server)
{
    server.route(
        "GET", "/static", Response { 200, "text/html; charset=utf-8", static_page(), false });
    server.route(
        "GET", "/scripted", Response { 200, "text/html; charset=utf-8", scripted_page(), false });
    server.route("GET", "/growing",
        Response { 200, "text/html; charset=utf-8", never_settling_page(), false });
    server.route(
        "GET", "/stuck", Response { 200, "text/html; charset=utf-8", never_loading_page(), false });
    server.route("GET", "/hang.js", Response { 200, "text/javascript", "", true });
    server.route("GET", "/tiny", Response { 200, "text/html", tiny_page(), false });
    server.route(
        "GET", "/dialogs", Response { 200, "text/html; charset=utf-8", dialog_page(), false });
}

} // namespace fetch_test

} // namespace quorvel
