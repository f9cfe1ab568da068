/*
 * Checks how the setup reads its command line: splitArguments cuts raw text into words, and
 * parseCommandLine turns raw text into options. Both tests walk a table of texts and expected
 * results. The second passes whole lines with their quotes, so it covers cutting and interpreting
 * together.
 */
#include <gtest/gtest.h>

#include "setup/command_line.h"

namespace {

using setup::parseCommandLine;
using setup::splitArguments;
using Args = std::vector<std::string>;

// An even run of backslashes before a quote is halved and the quote acts; an odd run is halved and
// the quote is literal. So a\\\"b, with three, gives a\"b. The text holds no program name, so the
// first word follows the same rules as the others.
TEST(CommandLine, SplitsAsCommandLineToArgvWDoes) {
    const struct {
        const char* text;
        Args arguments;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"/S", {"/S"}},
        {"  /S\t-log=x  ", {"/S", "-log=x"}},
        {R"(/LOG="C:\ログ フォルダー\setup.log" /S)", {R"(/LOG=C:\ログ フォルダー\setup.log)", "/S"}},
        {R"("/LOG=C:\a b\c.log")", {R"(/LOG=C:\a b\c.log)"}},
        // Backslashes are literal unless a quote follows them.
        {R"(C:\dir\ \\server\share)", {R"(C:\dir\)", R"(\\server\share)"}},
        {R"("C:\dir\\" /S)", {R"(C:\dir\)", "/S"}},
        {R"("C:\dir\" /S)", {R"(C:\dir" /S)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"(a\\\\"b c")", {R"(a\\b c)"}},
        // Quotes may sit inside a word; "" inside quotes is a quote and ends them.
        {R"(a"b c"d)", {"ab cd"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"(""")", {R"(")"}},
        {R"("" /S "")", {"", "/S", ""}},
        {"\"unclosed /S", {"unclosed /S"}},
        {"ジモルガ \"漢字 かな\"\tカナ", {"ジモルガ", "漢字 かな", "カナ"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitArguments(c.text), c.arguments) << c.text;
}

// Where a switch is repeated or several are unknown, the last /LOG wins but the first unknown
// switch is kept: "/S -Silence /Y" reports "-Silence". An unknown switch does not stop the
// reading, so "/LOG= /?" still asks for help.
TEST(CommandLine, ReadsTheSwitchesInAnyCaseOrderAndSpelling) {
    const struct {
        const char* text;
        bool silent;
        const char* log;  // nullptr: none
        bool help;
        const char* unknown;  // nullptr: none
    } cases[] = {
        {"", false, nullptr, false, nullptr},
        {"/S", true, nullptr, false, nullptr},
        {"-s", true, nullptr, false, nullptr},
        {"/s /S", true, nullptr, false, nullptr},
        {R"(/log="C:\a b\セットアップ.log" -S)", true, R"(C:\a b\セットアップ.log)", false, nullptr},
        {"-Log=first.log /LOG=second.log", false, "second.log", false, nullptr},
        {"/LOG=Setup.LOG", false, "Setup.LOG", false, nullptr},  // the name as typed
        {"/?", false, nullptr, true, nullptr},
        {"-help /S", true, nullptr, true, nullptr},
        {"/HeLp", false, nullptr, true, nullptr},
        // A file dropped onto the exe, and any other word, is no switch.
        {R"("D:\配布\G6Q.DAT")", false, nullptr, false, nullptr},
        {R"(C:\x.txt S LOG=x ?)", false, nullptr, false, nullptr},
        {"/X", false, nullptr, false, "/X"},
        {"/S -Silence /Y", true, nullptr, false, "-Silence"},
        // The silent spellings deployment engines and administrators use.
        {"/SILENT", true, nullptr, false, nullptr},
        {"-verysilent", true, nullptr, false, nullptr},
        {"/Quiet", true, nullptr, false, nullptr},
        {"/QUIETLY", false, nullptr, false, "/QUIETLY"},
        {"/LOG", false, nullptr, false, "/LOG"},
        {"/LOG= /?", false, nullptr, true, "/LOG="},
        {"/LOGFILE=x", false, nullptr, false, "/LOGFILE=x"},
        {"- /", false, nullptr, false, "-"},
        {"／Ｓ", false, nullptr, false, nullptr},  // full-width: a word, not a switch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const setup::Options options = parseCommandLine(c.text);
        EXPECT_EQ(options.silent, c.silent);
        EXPECT_EQ(options.logFile.value_or("<none>"), c.log ? c.log : "<none>");
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.unknownSwitch.value_or("<none>"), c.unknown ? c.unknown : "<none>");
    }
}

}  // namespace
