/*
 * Reads an update manifest in two checks. The strict JSON parser first checks the text against
 * manifest_shape. record::open then matches the root to the six members, and each take copies one
 * member into the struct with its reader, stopping at the first error.
 */
#include "records/update_manifest.hpp"

#include "records/record_reader.hpp"

#include <array>

namespace quorvel::records {

using record::Member;
using strict_json::Value;

namespace {

// This order is the positional order of array input, and the true flags mark the required members:
// version, url and sha256.
constexpr std::array<Member, 6> manifest_members { {
    { "version", true, &record::kScalarShape },
    { "url", true, &record::kScalarShape },
    { "sha256", true, &record::kScalarShape },
    { "notes", false, &record::kScalarShape },
    { "force", false, &record::kScalarShape },
    { "sig", false, &record::kScalarShape },
} };
constexpr strict_json::Shape manifest_shape = record::record_shape(manifest_members);

} // namespace

Result<UpdateManifest> UpdateManifest::deserialize(std::string_view text)
{
    Value root = TRY(strict_json::parse(text, &manifest_shape));
    auto fields = TRY(record::open(root, manifest_members, "", "UpdateManifest"));
    UpdateManifest m;
    TRY_VOID(fields.take("version", m.version, record::read_string));
    TRY_VOID(fields.take("url", m.url, record::read_string));
    TRY_VOID(fields.take("sha256", m.sha256, record::read_string));
    TRY_VOID(fields.take("notes", m.notes, record::read_string));
    TRY_VOID(fields.take("force", m.force, record::read_bool));
    TRY_VOID(fields.take("sig", m.sig, record::read_string));
    return m;
}

} // namespace quorvel::records
