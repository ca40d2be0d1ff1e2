// The end-to-end tests' main: Google Test's, and --shared-module-state, which
// runs every scenario with the module's one shared state instead of each
// control's own copy (a scenario that is about one of the two chooses it
// itself). A form with one sign must look the same either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "e2e_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--shared-module-state") {
            e2e::gModuleState = vk::platform::ModuleState::Shared;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
