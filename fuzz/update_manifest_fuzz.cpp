// The update manifest reader on arbitrary bytes: it must never crash, and
// what it accepts must read the same when written again in either form.

#include "records/update_manifest.hpp"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = records::UpdateManifest::deserialize(text);
    if (!manifest)
        return 0;
    const auto& m = *manifest;
    nlohmann::json object { { "version", m.version }, { "url", m.url }, { "sha256", m.sha256 },
        { "notes", m.notes }, { "force", m.force }, { "sig", m.sig } };
    nlohmann::json positional
        = nlohmann::json::array({ m.version, m.url, m.sha256, m.notes, m.force, m.sig });
    // Accepted texts are valid UTF-8, so dumping cannot throw.
    auto from_object = records::UpdateManifest::deserialize(object.dump());
    auto from_array = records::UpdateManifest::deserialize(positional.dump());
    if (!from_object || !(*from_object == m) || !from_array || !(*from_array == m))
        std::abort();
    return 0;
}
