// Compiled, not run: with DROP_RESULT a failed Result<void> is dropped, and
// with DROP_LOCKED whether a PoisonLock ran its holder, which must not compile
// under -Werror=unused-result; without them the same code uses the results
// and compiles.

#include "core/poison_lock.hpp"
#include "core/result.hpp"

using namespace quorvel;

static Result<void> save()
{
    return fail("disk full");
}

static Result<int> count()
{
    return 3;
}

static Result<int> twice()
{
    int n = TRY(count());
    TRY_VOID(save());
    return 2 * n;
}

int main()
{
    PoisonLock<int> lock(1);
#if defined(DROP_RESULT)
    save();
#elif defined(DROP_LOCKED)
    lock.with_locked([](int& v) { ++v; });
#else
    if (!lock.with_locked([](int& v) { ++v; }))
        return 1;
    if (!save())
        return twice().value_or(1) == 6 ? 0 : 1;
#endif
    return 0;
}
