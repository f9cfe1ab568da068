// Every edition's own resources, read back as Windows reads them: the version
// information and icon shown in Explorer and the manifest the loader acts on. Under
// Wine every program is treated as DPI aware and never elevated, so only the
// resources themselves show whether Windows will do the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/system/text.h"
#include "support.h"

namespace {

std::wstring buildFolder;  // the first argument: Z:/…/build/win32
std::wstring version;      // the second: the contents of VERSION, e.g. 1.0.0.0

// One edition's expected values. The exe name gives the path to open, the OriginalFilename and,
// without its extension, the InternalName and the manifest name; the description must equal
// FileDescription exactly.
struct Edition {
    const wchar_t* exe;
    const wchar_t* description;
};

const Edition kEditions[] = {
    {L"G1SETUP.EXE", L"ジモルガ 小一用出題データセットアップ"},
    {L"G2SETUP.EXE", L"ジモルガ 小二用出題データセットアップ"},
    {L"G3SETUP.EXE", L"ジモルガ 小三用出題データセットアップ"},
    {L"G4SETUP.EXE", L"ジモルガ 小四用出題データセットアップ"},
    {L"G5SETUP.EXE", L"ジモルガ 小五用出題データセットアップ"},
    {L"G6SETUP.EXE", L"ジモルガ 小六用出題データセットアップ"},
};

// Built anew for each test and edition, so the globals it reads must be set before the tests run,
// which wmain does.
class ResourcesTest : public testing::TestWithParam<Edition> {
protected:
    std::vector<BYTE> versionInfo() const;

    const std::wstring exe = GetParam().exe;
    // Declared after exe because members are initialised in declaration order and this one uses
    // exe.
    const std::wstring setupPath = buildFolder + L"\\" + exe;
};

// Returns an empty string when the entry is missing or empty, so a comparison with a real value
// fails instead of reading a null pointer. The result is a copy and may outlive info.
std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The block name is the language and code page in hexadecimal: 0411 is Japanese and 04B0 is
    // 1200, UTF-16. It is the same pair the Translation entry is expected to hold.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return L"";
    return static_cast<const wchar_t*>(value);
}

// Gives an empty vector when the size query or the read fails; callers assert on that before
// querying it.
std::vector<BYTE> ResourcesTest::versionInfo() const {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(setupPath.c_str(), &ignored);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(setupPath.c_str(), 0, size, info.data())) info.clear();
    return info;
}

TEST_P(ResourcesTest, VersionInformationIsJapaneseAndNamesItsOwnGrade) {
    const std::vector<BYTE> info = versionInfo();
    ASSERT_FALSE(info.empty()) << platform::win32::toUtf8(setupPath);

    // VerQueryValueW points this into info, so it is valid only while info lives.
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes here: one language and code page pair is two WORDs, and both are read
    // below.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
    // Mangled here if the script's UTF-8 was read in some other code page.
    EXPECT_EQ(versionString(info, L"FileDescription"), GetParam().description);
    EXPECT_EQ(versionString(info, L"OriginalFilename"), exe);
    // Cuts the four characters of ".EXE", so G1SETUP.EXE must have the internal name G1SETUP.
    EXPECT_EQ(versionString(info, L"InternalName"), exe.substr(0, exe.size() - 4));
}

TEST_P(ResourcesTest, BothVersionsAreTheOneInTheVersionFile) {
    const std::vector<BYTE> info = versionInfo();
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(versionString(info, L"FileVersion"), version);
    EXPECT_EQ(versionString(info, L"ProductVersion"), version);

    // The fixed block holds the versions as numbers, apart from the strings above, so the two
    // could disagree.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two parts, the high word first: 0x00010000 and 0x00000000 give 1.0.0.0.
    const auto dotted = [](DWORD high, DWORD low) {
        return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
               std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
    };
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version);
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), version);
}

#pragma pack(push, 2)
// Packed to 2 bytes, an entry takes 14 bytes. With default alignment it would be padded to 16, and
// every entry after the first would be read from the wrong place.
struct GroupIconEntry {  // as an RT_GROUP_ICON resource lists its images
    BYTE width, height, colours, reserved;
    WORD planes, bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Each image must also decode, as the shell decodes it, to its own size:
// the 256 px one is a PNG, the others bitmaps.
TEST_P(ResourcesTest, IconHasFourSizesThatEachDecode) {
    // Mapped as data, so the setup's own code does not run.
    const HMODULE image = LoadLibraryExW(setupPath.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    const HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << "no group icon 1";
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(image, group)));
    // The group starts with three WORDs: reserved, type and image count. The entries follow at
    // byte 6, so four images need 6 + 4 * 14 = 62 bytes.
    const WORD count = reinterpret_cast<const WORD*>(data)[2];
    ASSERT_GE(SizeofResource(image, group), 6 + count * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(data + 6);

    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const GroupIconEntry& entry = entries[i];
        // A byte cannot hold 256, so the icon format writes that width as 0.
        const int side = entry.width == 0 ? 256 : entry.width;
        sizes.insert(side);
        EXPECT_EQ(entry.bitsPerPixel, 32) << side;
        // The group only describes its images; the pixels lie in separate RT_ICON resources found
        // by this id.
        const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(entry.id), RT_ICON);
        ASSERT_NE(found, nullptr) << side;
        const DWORD bytes = SizeofResource(image, found);
        EXPECT_EQ(bytes, entry.bytes) << side;
        auto* bits = static_cast<BYTE*>(LockResource(LoadResource(image, found)));
        const HICON icon =
            CreateIconFromResourceEx(bits, bytes, TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << side;
        ICONINFO parts{};
        // GetIconInfo hands over new copies of both bitmaps, which must be deleted separately from
        // the icon.
        ASSERT_TRUE(GetIconInfo(icon, &parts)) << side;
        BITMAP colour{};
        GetObjectW(parts.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, side);
        EXPECT_EQ(colour.bmHeight, side);
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }
    // Only now, since entries points into the mapped file.
    FreeLibrary(image);
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

TEST_P(ResourcesTest, ManifestAsksForNoElevationAndDeclaresItsDpiAwareness) {
    const HMODULE image = LoadLibraryExW(setupPath.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    // Type 24 is RT_MANIFEST, and id 1 is the one Windows uses when it starts a program.
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no RT_MANIFEST 1";
    const char* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
    // Copied by size, as a resource need not end in a null, and before FreeLibrary takes the
    // memory away.
    const std::string manifest(data, SizeofResource(image, found));
    FreeLibrary(image);

    // A plain text search: spacing, quotes and attribute order in the manifest must match these
    // pieces.
    for (
        const char* part : {
            R"(<requestedExecutionLevel level="asInvoker")",
            R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
            R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings")",
            ">true</longPathAware>",
            R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
        })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    const std::string name = platform::win32::toUtf8(exe.substr(0, exe.size() - 4));
    EXPECT_NE(manifest.find("name=\"" + name + "\" version=\"" + platform::win32::toUtf8(version)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, ResourcesTest, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<Edition>& param) {
                             // Test names may not contain a dot, so the extension goes and the
                             // edition shows as G1SETUP.
                             const std::string name = platform::win32::toUtf8(param.param.exe);
                             return name.substr(0, name.size() - 4);
                         });

}  // namespace

// Wide, for the build folder may lie anywhere: narrow arguments come in the
// ANSI code page, not UTF-8.
int wmain(int argc, wchar_t** argv) {
    // Removes GoogleTest's own flags from argv, so the folder and version are then at 1 and 2.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fputs("usage: win32_resources_test Z:/path/to/build/win32 VERSION\n", stderr);
        return 2;
    }
    buildFolder = argv[1];
    version = argv[2];
    for (wchar_t& c : buildFolder)
        if (c == L'/') c = L'\\';
    return g6test::runAllTests();
}
