#pragma once
// A configuration file as a generic JSON document, for an editor that keeps
// what no record reads: read by the very rules of the record readers (the
// same parse decides, with the same messages), and written in the pretty
// layout with every object's keys sorted. Both work at any depth without
// recursion, so a value nested thousands of levels deep that a record reader
// skips is kept and written back as it was.

#include "core/result.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace quorvel::records {

/// The document in `text`. The text is accepted and refused exactly as
/// strict_json::parse accepts and refuses a record's text (one value, blanks
/// around it, no byte-order mark), with its messages; a value that a record
/// reader skips is accepted at any depth and kept whole.
Result<nlohmann::json> parse_json_document(std::string_view text);

/// The document in the pretty layout (two-blank indent, ": " after a key,
/// one member or element per line, "[]" and "{}" when empty, no final line
/// break) with the keys of every object in ascending byte order. A string or
/// a key that is not valid UTF-8 fails with "유효하지 않은 UTF-8 문자열"; a text
/// longer than the readers read (kMaxPageBytes: indentation makes a value
/// some thousand levels deep that long) fails with "파일이 너무 큽니다(최대 64
/// MiB)" as soon as it gets there.
Result<std::string> write_json_document(const nlohmann::json& document);

} // namespace quorvel::records
