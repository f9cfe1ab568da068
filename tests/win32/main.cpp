// The main of the Win32 test programs: GoogleTest's own, but a skip shows.
// Wide, as the setup's: narrow arguments come in the ANSI code page.
#include <gtest/gtest.h>

#include "support.h"

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    return g6test::runAllTests();
}
