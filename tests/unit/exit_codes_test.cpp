// The exit codes a script and a support call read in the docs are the ones
// the program's tables make.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The codes of the first Markdown table below the line `heading`, in its order.
std::vector<int> tableCodes(const std::string& file, const std::string& heading) {
    std::ifstream in(std::string(JIMORU_SOURCE_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    std::vector<int> codes;
    std::string line;
    bool below = false;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!below) {
            below = line == heading;
            continue;
        }
        if (!line.starts_with("|")) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        const auto digits = line.find_first_of("0123456789");
        if (digits == 2) codes.push_back(std::stoi(line.substr(2)));
    }
    EXPECT_TRUE(below) << heading << " in " << file;
    return codes;
}

TEST(ExitCodes, TheReadmeListsTheSetupsCodesInTheOrderOfTheirTable) {
    const std::vector<int> table = {
#define JIMORU_EXIT_CODE(name, code, file, meaning) code,
#include "setup/exit_codes.def"
#undef JIMORU_EXIT_CODE
    };
    EXPECT_EQ(tableCodes("README.md", "## Exit codes"), table);
}

TEST(ExitCodes, TheProtectedFolderDocListsTheElevatedCopysCodesInTheOrderOfTheirTable) {
    const std::vector<int> table = {
#define JIMORU_ELEVATED_END(name, code) code,
#include "setup/elevated_copy_ends.def"
#undef JIMORU_ELEVATED_END
    };
    EXPECT_EQ(tableCodes("docs/protected-folder.md",
                         "The elevated copy ends with its own codes, apart from the setup's:"),
              table);
}

}  // namespace
