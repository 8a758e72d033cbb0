// Compiled, not run: with DROP_RESULT a failed Result<void> is dropped, which
// must not compile under -Werror=unused-result; without it the same code uses
// the result and compiles.

#include "core/result.hpp"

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
#ifdef DROP_RESULT
    save();
#else
    if (!save())
        return twice().value_or(1) == 6 ? 0 : 1;
#endif
    return 0;
}
