// Every test process brings the runtime up once, on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vcl/Application.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vcl::Runtime runtime(argc, argv);
    return RUN_ALL_TESTS();
}
