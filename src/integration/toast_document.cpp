/*
 * Reads a toast XML string with libxml2 into a notification request: the root must be a toast
 * element, the texts under visual/binding give summary and body, the audio element gives sound
 * hints, and the launch attribute and action elements give links and buttons. The helpers search
 * only direct element children and copy each libxml string into a std::string before freeing it.
 * The parsed tree is held by DocFree, so every early return releases it.
 */
#include "integration/toast_document.hpp"

#include "integration/toast.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::integration {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Only element nodes can match, so text and comment children are passed over; the name comparison
// is exact.
bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE
        && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::vector<const xmlNode*> children_named(const xmlNode* parent, const char* name)
{
    std::vector<const xmlNode*> found;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (named(child, name))
            found.push_back(child);
    }
    return found;
}

// The first match in document order, or null; later duplicates are ignored.
const xmlNode* child_named(const xmlNode* parent, const char* name)
{
    auto found = children_named(parent, name);
    return found.empty() ? nullptr : found.front();
}

// nullopt tells a missing attribute apart from one that is present but empty.
std::optional<std::string> attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string text_of(const xmlNode* node)
{
    xmlChar* value = xmlNodeGetContent(node);
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

} // namespace

Result<platform::NotificationRequest> read_toast_document(std::string_view xml)
{
    static std::once_flag init;
    // The libxml parser is initialised once per process, even when calls come from several
    // threads.
    std::call_once(init, [] { xmlInitParser(); });

    // No network, no entity expansion and no messages on standard error:
    // the document is ours, but its texts come from web pages.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
        "toast.xml", "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return fail("토스트 XML을 읽지 못했습니다");
    const xmlNode* toast = xmlDocGetRootElement(doc.get());
    if (!toast || !named(toast, "toast"))
        return fail("토스트 XML에 toast 요소가 없습니다");

    const xmlNode* visual = child_named(toast, "visual");
    const xmlNode* binding = visual ? child_named(visual, "binding") : nullptr;
    // A missing visual or binding leaves no texts, which leads to the same error as a binding
    // without text.
    auto texts = binding ? children_named(binding, "text") : std::vector<const xmlNode*> {};
    if (texts.empty())
        return fail("토스트 XML에 제목이 없습니다");

    platform::NotificationRequest request;
    request.summary = text_of(texts[0]);
    // Only the second and third texts are read, and empty ones are skipped; for example, texts A,
    // B, "", C give summary A and body B.
    for (std::size_t i = 1; i < texts.size() && i < 3; ++i) {
        std::string line = text_of(texts[i]);
        if (line.empty())
            continue;
        if (!request.body.empty())
            request.body += '\n';
        request.body += line;
    }

    if (const xmlNode* audio = child_named(toast, "audio")) {
        // Silent wins over src; a missing attribute compares unequal, so only the exact value
        // "true" counts.
        if (attribute(audio, "silent") == "true") {
            request.suppress_sound = true;
        } else if (auto src = attribute(audio, "src")) {
            // A src that names no known sound leaves sound_name unset.
            if (auto sound = sound_from_event_uri(*src))
                request.sound_name = std::string(*sound_theme_event(*sound));
        }
    }

    request.default_link = attribute(toast, "launch");
    if (const xmlNode* actions = child_named(toast, "actions")) {
        for (const xmlNode* action : children_named(actions, "action")) {
            auto link = attribute(action, "arguments");
            // An action without arguments gives no button; one without content still gets the
            // default label.
            if (!link)
                continue;
            request.buttons.push_back({ attribute(action, "content").value_or("열기"), *link });
        }
    }
    return request;
}

} // namespace quorvel::integration
