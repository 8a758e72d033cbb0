#pragma once
// A page as the browser rendered it: its document and where it came from.

#include <string>

namespace quorvel {

struct RenderedPage {
    /// The document's HTML after the page's scripts have run.
    std::string html;
    /// The address the document finally came from, after every redirect:
    /// a login page or another page of the site when the server sent the
    /// browser there instead of the page asked for.
    std::string final_url;
};

} // namespace quorvel
