/*
 * Runs all GoogleTest suites, then the leak check, and returns the result.
 */
#include "KxEarlyLeakCheck.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    KxEarlyLeakCheck();
    return result;
}
