// The test builds trust the test key of tests/fixtures/update/ instead of
// the build's own: this definition is linked ahead of the one in qv_update.

#include "update/update_public_key.hpp"

namespace quorvel::update {

std::string_view update_public_key()
{
    return QUORVEL_TEST_PUBLIC_KEY;
}

} // namespace quorvel::update
