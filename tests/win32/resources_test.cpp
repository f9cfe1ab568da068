// Every edition's own resources, read back as Windows reads them: the version
// information shown in Explorer and the manifest the loader acts on. Under
// Wine every program is treated as DPI aware and never elevated, so only the
// resources themselves show whether Windows will do the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/text.h"

namespace {

std::wstring buildFolder;  // the first argument: Z:/…/build/win32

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

class ResourcesTest : public testing::TestWithParam<Edition> {
protected:
    std::wstring setupPath = buildFolder + L"\\" + GetParam().exe;
};

std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return L"";
    return static_cast<const wchar_t*>(value);
}

TEST_P(ResourcesTest, VersionInformationIsJapaneseAndNamesItsOwnGrade) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(setupPath.c_str(), &ignored);
    ASSERT_GT(size, 0u) << platform::win32::toUtf8(setupPath);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(setupPath.c_str(), 0, size, info.data()));

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
    // Mangled here if the script's UTF-8 was read in some other code page.
    const std::wstring exe = GetParam().exe;
    EXPECT_EQ(versionString(info, L"FileDescription"), GetParam().description);
    EXPECT_EQ(versionString(info, L"OriginalFilename"), exe);
    EXPECT_EQ(versionString(info, L"InternalName"), exe.substr(0, exe.size() - 4));
}

TEST_P(ResourcesTest, ManifestAsksForNoElevationAndDeclaresItsDpiAwareness) {
    const HMODULE image = LoadLibraryExW(setupPath.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no RT_MANIFEST 1";
    const char* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
    const std::string manifest(data, SizeofResource(image, found));
    FreeLibrary(image);

    for (
        const char* part : {
            R"(<requestedExecutionLevel level="asInvoker")",
            R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
            R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
        })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    const std::string name = platform::win32::toUtf8(GetParam().exe);
    EXPECT_NE(manifest.find("name=\"" + name.substr(0, name.size() - 4) + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, ResourcesTest, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<Edition>& param) {
                             const std::string exe = platform::win32::toUtf8(param.param.exe);
                             return exe.substr(0, exe.size() - 4);
                         });

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Z:/path/to/build/win32\n", argv[0]);
        return 2;
    }
    buildFolder = platform::win32::toWide(argv[1]);
    for (wchar_t& c : buildFolder)
        if (c == L'/') c = L'\\';
    return RUN_ALL_TESTS();
}
