// Makes the Win32 objects behind the interface's windows and controls.
#include "platform/win32/ui.h"

#include "platform/win32/drawing_box.h"
#include "platform/win32/label.h"
#include "platform/win32/progress_window.h"
#include "platform/win32/timer.h"
#include "platform/win32/title_window.h"

namespace platform::win32 {

namespace {

// Every Window handed out here is one of ours.
Win32Window& ours(Window& window) { return dynamic_cast<Win32Window&>(window); }

// Turns a Result into a plain pointer, since the Ui functions have no way to return an error: a
// failure leaves as WindowCreationError instead.
template <class T>
std::unique_ptr<T> orThrow(Result<std::unique_ptr<T>> made) {
    if (!made) throw WindowCreationError(made.error());
    return std::move(*made);
}

// The constructor does not look at the outcome of registering, so a failed class shows up here,
// when a window that needs it is asked for.
void check(const WindowClass& windowClass) {
    if (auto registered = windowClass.registered(); !registered)
        throw WindowCreationError(registered.error());
}

}  // namespace

// All class names grow from `program`: L"ABC" gives ABC_Form1 for the title. The picture class
// passes a system colour index plus one, which Win32 accepts in place of a brush handle; the one
// added keeps index 0 apart from null.
Win32Ui::Win32Ui(HINSTANCE instance, const std::wstring& program)
    : instance_(instance),
      // The forms paint their own backgrounds (see Win32Window::paint).
      titleOwnerClass_(instance, (program + L"_Owner").c_str(), nullptr, &DefWindowProcW),
      titleClass_(instance, (program + L"_Form1").c_str(), nullptr),
      progressClass_(instance, (program + L"_Form2").c_str(), nullptr),
      pictureClass_(instance, (program + L"_Picture").c_str(),
                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)) {}

std::unique_ptr<Window> Win32Ui::createTitleWindow(Colour back, Handler onActivate) {
    // Two classes, because the title window is created together with a hidden owner that has a
    // class of its own.
    check(titleOwnerClass_);
    check(titleClass_);
    return orThrow(TitleWindow::create(instance_, titleOwnerClass_.name(), titleClass_.name(), back,
                                       std::move(onActivate)));
}

std::unique_ptr<Window> Win32Ui::createProgressWindow(Window& owner) {
    check(progressClass_);
    // `owner` must be a Win32Window: the reference cast in ours() throws std::bad_cast for any
    // other Window.
    return orThrow(ProgressWindow::create(instance_, progressClass_.name(), ours(owner).hwnd()));
}

std::unique_ptr<Label> Win32Ui::createLabel(Window& window, const FontSpec& font, Colour text) {
    Win32Window& on = ours(window);
    // Built directly, with no Result to unwrap. The label takes its window's scale, so both
    // measure in the same pixels.
    return std::make_unique<Win32Label>(on.hwnd(), on.scale(), on.labels(), font, text);
}

std::unique_ptr<DrawingBox> Win32Ui::createDrawingBox(Window& window) {
    check(pictureClass_);
    Win32Window& on = ours(window);
    return orThrow(Win32DrawingBox::create(instance_, pictureClass_.name(), on.hwnd(), on.scale()));
}

std::unique_ptr<Timer> Win32Ui::createTimer(Window& window, int intervalMs, Handler onTick) {
    return std::make_unique<Win32Timer>(ours(window).hwnd(), intervalMs, std::move(onTick));
}

}  // namespace platform::win32
