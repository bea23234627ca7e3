// Runs a test body once for every back-end that this CPU runs, and puts the
// back-end that was in use back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend.h"

namespace talvine::support {

template <typename Body>
void for_each_backend(Body body) {
    const Backend &before = backend();
    for (const Backend *b : all_backends()) {
        if (!runs_here(*b)) continue;
        use_backend(*b);
        SCOPED_TRACE(std::string("back-end ") + b->name);
        body();
    }
    use_backend(before);
}

}  // namespace talvine::support
