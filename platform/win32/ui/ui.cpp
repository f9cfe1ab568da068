// Makes the Win32 objects behind the interface's windows and controls.
#include "platform/win32/ui/ui.h"

#include "platform/win32/ui/drawing_box.h"
#include "platform/win32/ui/label.h"
#include "platform/win32/ui/message_box.h"
#include "platform/win32/ui/progress_window.h"
#include "platform/win32/ui/timer.h"
#include "platform/win32/ui/title_window.h"

namespace platform::win32 {

namespace {

// The interface's own types, from the concrete ones the parts make.
template <class Base, class T>
Result<std::unique_ptr<Base>> asBase(Result<std::unique_ptr<T>> made) {
    // The error passes unchanged into the Result of the other type; only a success has a pointer
    // to convert.
    if (!made) return std::unexpected(made.error());
    // Ownership moves into the base pointer, so the object is later deleted through Base, which
    // needs a virtual destructor for that.
    return std::unique_ptr<Base>(std::move(*made));
}

}  // namespace

// A failed registration does not show here: the create methods that use a class ask its
// registered() first and return that error. COLOR_BTNFACE + 1 is the form in which Windows takes a
// system colour as a class background, with no brush to create or delete.
Win32Ui::Win32Ui(HINSTANCE instance, const std::wstring& program)
    : instance_(instance),
      // The forms paint their own backgrounds (see Win32Window::paint).
      titleOwnerClass_(instance, (program + L"_Owner").c_str(), nullptr,
                       &TitleWindow::ownerProcedure),
      titleClass_(instance, (program + L"_Form1").c_str(), nullptr),
      progressClass_(instance, (program + L"_Form2").c_str(), nullptr),
      pictureClass_(instance, (program + L"_Picture").c_str(),
                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)) {}

Result<std::unique_ptr<Window>> Win32Ui::createTitleWindow(Colour back, Handler onActivate) {
    // The title window needs two classes, so a failure of either ends the call before any window
    // is made.
    if (auto registered = titleOwnerClass_.registered(); !registered)
        return std::unexpected(registered.error());
    if (auto registered = titleClass_.registered(); !registered)
        return std::unexpected(registered.error());
    return asBase<Window>(TitleWindow::create(instance_, titleOwnerClass_.name(),
                                              titleClass_.name(), back, std::move(onActivate)));
}

// The cast in win32Window is unchecked, so the owner must really be a Win32Window.
Result<std::unique_ptr<Window>> Win32Ui::createProgressWindow(Window& owner) {
    if (auto registered = progressClass_.registered(); !registered)
        return std::unexpected(registered.error());
    return asBase<Window>(
        ProgressWindow::create(instance_, progressClass_.name(), win32Window(owner).hwnd()));
}

std::unique_ptr<Label> Win32Ui::createLabel(Window& window, const FontSpec& font, Colour text) {
    // The label gets the window's own scale and the list that Win32Window::paint draws from.
    Win32Window& on = win32Window(window);
    return std::make_unique<Win32Label>(on.hwnd(), on.scale(), on.labels(), font, text);
}

Result<std::unique_ptr<DrawingBox>> Win32Ui::createDrawingBox(Window& window) {
    if (auto registered = pictureClass_.registered(); !registered)
        return std::unexpected(registered.error());
    Win32Window& on = win32Window(window);
    return asBase<DrawingBox>(
        Win32DrawingBox::create(instance_, pictureClass_.name(), on.hwnd(), on.scale()));
}

std::unique_ptr<Timer> Win32Ui::createTimer(Window& window, int intervalMs, Handler onTick) {
    // With no window, or an interval of zero or less, Win32Timer sets no timer; the caller still
    // gets an object, whose handler then never runs.
    return std::make_unique<Win32Timer>(win32Window(window).hwnd(), intervalMs,
                                        std::move(onTick));
}

MessageResult Win32Ui::messageBox(const std::string& text, const std::string& title,
                                  MessageStyle style) {
    return showMessageBox(nullptr, text, title, style);
}

}  // namespace platform::win32
