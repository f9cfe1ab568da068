// The full-screen title window. Its load handler is the whole setup: the title,
// the confirmation and checks, and the installation, one step after another.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "setup/edition.h"

namespace setup {

class Form1 {
public:
    Form1(platform::Platform& platform, Edition edition);

    void onLoad();
    void onActivate();

private:
    void showTitle();
    void confirmAndCheck();
    void install();
    // False where the source already is the target, so there is nothing to copy.
    bool copyDataFile(const std::string& name, const std::string& setDir,
                      const std::string& missingText, int missingCode,
                      const std::string& notCopiedText, int notCopiedCode);
    [[noreturn]] void closeAndEnd(int exitCode);
    [[noreturn]] void failUnexpectedly(const platform::Error& error);

    platform::Platform& platform_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::Label> label1_;  // the grey shadow
    std::unique_ptr<platform::Label> label2_;  // the white title, drawn above

    const Edition edition_;
    std::string sourceDir_;
    std::string mainDir_;
};

}  // namespace setup
