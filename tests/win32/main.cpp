// The main of the Win32 test programs: GoogleTest's own, but a skip shows.
#include <gtest/gtest.h>

#include "support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return g6test::runAllTests();
}
