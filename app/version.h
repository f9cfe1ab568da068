// The version for the resource compiler: CMake passes APP_VERSION_COMMA
// (1,2,3,4) and APP_VERSION_DOTS (1.2.3.4) from the file VERSION. The text
// form is made here because windres loses quotes in a define on its way to
// the preprocessor.
#pragma once

#define APP_VERSION_QUOTE_(x) #x
#define APP_VERSION_QUOTE(x) APP_VERSION_QUOTE_(x)
#define APP_VERSION_TEXT APP_VERSION_QUOTE(APP_VERSION_DOTS)
