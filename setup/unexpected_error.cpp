#include "setup/unexpected_error.h"

namespace setup {

std::string unexpectedErrorText(const platform::Error& error) {
    return "予期しないエラーが発生しました。\n\n" + error.description + "\n\n終了します！";
}

}  // namespace setup
