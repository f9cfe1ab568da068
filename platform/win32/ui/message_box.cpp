#include "platform/win32/ui/message_box.h"

#include "platform/win32/system/text.h"

namespace platform::win32 {

MessageResult showMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageStyle style) {
    switch (MessageBoxW(owner, toWide(text).c_str(), toWide(title).c_str(),
                        static_cast<UINT>(style))) {
        case IDOK:
            return MessageResult::Ok;
        case IDCANCEL:
            return MessageResult::Cancel;
        default:
            return MessageResult::Other;
    }
}

}  // namespace platform::win32
