// The settings store against the real registry of the sandbox.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/settings_store.h"
#include "platform/win32/system/text.h"

namespace {

using platform::win32::toWide;

// Checks the store from both sides: what it returns to its caller and what it leaves in the
// registry. Tests save and get through store, while writeRaw and stored bypass it, one to plant
// values and the other to inspect them. Each test starts and ends with the application's key
// deleted, so none depends on another's values. Results are tested for success or unwrapped with
// value(), since a get can fail as well as give the fallback.
constexpr char kApp[] = "G6SETUP_TEST";
// Has to end in the same name as kApp, or the cleanup and the direct registry access would work on
// a different key from the store's.
const std::wstring kAppKey = L"Software\\VB and VBA Program Settings\\G6SETUP_TEST";

class SettingsStoreTest : public testing::Test {
protected:
    // Clearing beforehand too removes what an interrupted run left behind. The result is ignored
    // because the key is normally absent here.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey.c_str()); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey.c_str()); }

    // Writes a value the way another program might have left it.
    void writeRaw(const std::string& section, const std::string& key, DWORD type, const void* data,
                  DWORD bytes) {
        // RegCreateKeyExW also creates any parent keys that do not exist yet, so a test can plant
        // a value before the store has saved anything.
        HKEY opened;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kAppKey + L"\\" + toWide(section)).c_str(), 0,
                                  nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(opened, toWide(key).c_str(), 0, type,
                                 static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
    }

    // The stored type and size in bytes, as the game's runtime will see them.
    std::pair<DWORD, DWORD> stored(const std::string& section, const std::string& key) {
        DWORD type = 0, bytes = 0;
        // With no data buffer the call reports only type and size, and RRF_NOEXPAND keeps
        // environment variables in the text unexpanded.
        RegGetValueW(HKEY_CURRENT_USER, (kAppKey + L"\\" + toWide(section)).c_str(),
                     toWide(key).c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes);
        return {type, bytes};
    }

    platform::win32::Win32SettingsStore store;
};

TEST_F(SettingsStoreTest, AbsentSectionOrKeyGivesTheFallback) {
    EXPECT_EQ(store.get(kApp, "SYSTEM", "ExePath", "UnInst").value(), "UnInst");
    // Creates the section, so the next get meets a section without the key, where the first met no
    // section at all.
    ASSERT_TRUE(store.save(kApp, "SYSTEM", "LastUse", "3"));
    EXPECT_EQ(store.get(kApp, "SYSTEM", "ExePath", "UnInst").value(), "UnInst");
    EXPECT_EQ(store.get(kApp, "OTHER", "LastUse", "0").value(), "0");
}

TEST_F(SettingsStoreTest, RoundTripsTextAsRegSzWithItsNul) {
    const std::vector<std::string> values = {
        "C:\\Program Files\\ジモルガ\\",
        "",
        "1",
        std::string(300, 'x') + "漢字",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(store.save(kApp, "G6JMR", "Value", value));
        EXPECT_EQ(store.get(kApp, "G6JMR", "Value", "fallback").value(), value);
        const auto [type, bytes] = stored("G6JMR", "Value");
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // Counted in UTF-16 units, not UTF-8 bytes: the empty string takes 2 bytes, and 300
        // letters with two kanji take (302 + 1) * 2 = 606.
        EXPECT_EQ(bytes, (toWide(value).size() + 1) * sizeof(wchar_t));
    }
}

TEST_F(SettingsStoreTest, SaveOverwritesOneKeyAndLeavesTheOthers) {
    ASSERT_TRUE(store.save(kApp, "SYSTEM", "ExePath", "C:\\GAME\\"));
    ASSERT_TRUE(store.save(kApp, "SYSTEM", "LastUse", "0"));
    ASSERT_TRUE(store.save(kApp, "SYSTEM", "LastUse", "6"));
    EXPECT_EQ(store.get(kApp, "SYSTEM", "LastUse", "").value(), "6");
    EXPECT_EQ(store.get(kApp, "SYSTEM", "ExePath", "").value(), "C:\\GAME\\");
}

TEST_F(SettingsStoreTest, TextStoredWithoutItsNulReadsBackWhole) {
    struct Case {
        const char* what;
        DWORD bytes;
        std::string expected;
    };
    const wchar_t text[] = L"abc\0";
    // At 2 bytes a character, 6 bytes end just after the c and 8 take in a NUL. With 5, the c is
    // cut in half and dropped, leaving "ab".
    for (const Case& c : {Case{"no NUL", 6, "abc"}, Case{"half a character", 5, "ab"},
                          Case{"with NUL", 8, "abc"}}) {
        SCOPED_TRACE(c.what);
        writeRaw("SYSTEM", "ExePath", REG_SZ, text, c.bytes);
        EXPECT_EQ(store.get(kApp, "SYSTEM", "ExePath", "UnInst").value(), c.expected);
    }
}

TEST_F(SettingsStoreTest, TextOfAnyLengthReadsBackWhole) {
    // Around the first buffer's size, and far beyond any path.
    for (const size_t length : {63u, 64u, 65u, 200000u}) {
        for (const bool withNul : {true, false}) {
            SCOPED_TRACE(std::to_string(length) + (withNul ? " with NUL" : " without NUL"));
            std::wstring text(length, L'字');
            // A last character unlike the rest shows up a loss at the very end, as when the final
            // character is taken for a NUL.
            text[length - 1] = L'\\';
            // For 63 characters this is 128 bytes with the NUL and 126 without.
            const DWORD bytes = static_cast<DWORD>((length + (withNul ? 1 : 0)) * sizeof(wchar_t));
            writeRaw("SYSTEM", "ExePath", REG_SZ, text.c_str(), bytes);
            EXPECT_EQ(store.get(kApp, "SYSTEM", "ExePath", "UnInst").value(),
                      platform::win32::toUtf8(text));
        }
    }
}

TEST_F(SettingsStoreTest, ValueThatIsNotTextIsAFailureNotTheFallback) {
    const DWORD number = 6;
    writeRaw("SYSTEM", "LastUse", REG_DWORD, &number, sizeof number);
    // The fallback "0" would be a plausible answer here, so the test requires an error to tell a
    // damaged value from an absent one.
    const auto got = store.get(kApp, "SYSTEM", "LastUse", "0");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().system, static_cast<std::uint32_t>(ERROR_INVALID_DATA));
    EXPECT_FALSE(got.error().description.empty());
}

TEST_F(SettingsStoreTest, FlushTakesTheApplicationsKeyAndFailsWhereThereIsNone) {
    // SetUp has deleted the key, and nothing is saved until after this call.
    const auto absent = store.flush(kApp);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().system, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

    ASSERT_TRUE(store.save(kApp, "G6JMR", "LevelNum", "17"));
    const auto flushed = store.flush(kApp);
    EXPECT_TRUE(flushed) << flushed.error().description;
    EXPECT_EQ(store.get(kApp, "G6JMR", "LevelNum", "").value(), "17");
}

}  // namespace
