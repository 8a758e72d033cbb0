#include "records/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::records {

// Numbers are spelled as the JSON library that edits cfg.json spells them,
// so a file keeps its text whichever writer wrote it last.
TEST(append_json_double, spells_numbers_as_the_document_writer_does)
{
    struct Case {
        double number;
        const char* text;
    } cases[] = {
        { 0.0001, "0.0001" },
        { 100000.0, "100000.0" },
        { 0.1, "0.1" },
        { 1.0, "1.0" },
        { 0.15, "0.15" },
        { -2.5, "-2.5" },
        { 1e-5, "1e-05" },
        { 1e16, "1e+16" },
        { 0.0, "0.0" },
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_double(out, c.number);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(out, nlohmann::json(c.number).dump());
    }
}

} // namespace quorvel::records
