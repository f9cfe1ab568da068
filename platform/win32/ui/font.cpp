// A font the title can really be drawn in: the system's font mapper would
// quietly put a Gothic in place of a missing Mincho.
#include "platform/win32/ui/font.h"

#include <cwchar>

#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"
#include "platform/win32/ui/density.h"

namespace platform::win32 {

namespace {

// Order matters: availableFace() takes the first of these that is installed.
constexpr const wchar_t* kMinchoFaces[] = {
    L"MS Mincho", L"Yu Mincho",         L"游明朝",        L"IPAMincho", L"IPA明朝", L"IPAexMincho",
    L"IPAex明朝", L"Noto Serif CJK JP", L"Noto Serif JP",
};

int CALLBACK stopAtFirst(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration, since one match settles the question.
    return 0;
}

bool installed(HDC dc, const std::wstring& face) {
    // An empty name would make the enumeration match fonts of every face. One of LF_FACESIZE
    // characters or more would be cut to fit, and could then match a different font.
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, &stopAtFirst, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

}  // namespace

// At 96 DPI, 12 points give 12 * 96 / 72 = 16 pixels, and 10 points give 13.33, rounded to 13.
int pixelHeightFor(float points, int dpi) {
    return rounded(points * static_cast<float>(dpi) / 72.0f);
}

// Does not undo the rounding: 13 pixels at 96 DPI come back as 9.75 points, not 10.
float pointsFor(int pixelHeight, int dpi) {
    return static_cast<float>(pixelHeight) * 72.0f / static_cast<float>(dpi);
}

std::wstring availableFace(const std::wstring& face) {
    const ScreenDc screen(GetDC(nullptr));
    // Without a screen DC nothing can be looked up, so the name goes back unchecked.
    if (!screen || installed(screen.get(), face)) return face;
    for (const wchar_t* mincho : kMinchoFaces)
        if (installed(screen.get(), mincho)) return mincho;
    return face;
}

MadeFont makeFont(const FontSpec& request, int dpi) {
    MadeFont made;
    made.pixelHeight = pixelHeightFor(request.points, dpi);

    LOGFONTW wanted{};
    wanted.lfHeight = -made.pixelHeight;  // negative: the character height, not the cell's
    wanted.lfWeight = request.bold ? FW_BOLD : FW_NORMAL;
    wanted.lfItalic = request.italic;
    wanted.lfCharSet = static_cast<BYTE>(request.charset);
    wanted.lfOutPrecision = OUT_DEFAULT_PRECIS;
    wanted.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    wanted.lfQuality = DEFAULT_QUALITY;
    wanted.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = availableFace(toWide(request.face));
    // The structure was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name
    // terminated.
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    made.font.reset(CreateFontIndirectW(&wanted));

    const ScreenDc screen(GetDC(nullptr));
    made.face = face;
    if (screen && made.font) {
        const SelectedObject selected(screen.get(), made.font.get());
        wchar_t used[LF_FACESIZE] = {};
        // GDI may map the request to another face, so the selected font is asked for its real
        // name; the requested one stands where that fails.
        if (GetTextFaceW(screen.get(), LF_FACESIZE, used) > 0) made.face = used;
    }
    return made;
}

}  // namespace platform::win32
