/*
 * Turns error codes into readable text: an errno value through the generic category's message, and
 * the three TXAes container decode failures into fixed phrases, with an empty view for other
 * results.
 */
#include "firmware/file_errors.h"

#include <system_error>

#include "firmware/txaes.h"

namespace quorvel {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string_view ContainerProblemText(int decResult) {
  switch (decResult) {
    case TXAes::kDecBadHeader: return "is not a firmware file, or it was written with another key";
    case TXAes::kDecBadSize: return "is damaged: its size does not match the length in its header";
    case TXAes::kDecShortBody: return "is cut short: it ends before the length in its header";
    default: return {};
  }
}

}  // namespace quorvel
