/*
 * Wraps the error's description alone, even if empty, in fixed wording.
 */
#include "setup/unexpected_error.h"

namespace setup {

std::string unexpectedErrorText(const platform::Error& error) {
    return kUnexpectedErrorLead + error.description + kUnexpectedErrorTail;
}

}  // namespace setup
