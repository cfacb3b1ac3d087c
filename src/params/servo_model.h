#pragma once
// The two servo models and the tags their parameter memory carries.

#include <cstdint>
#include <string_view>

namespace quorvel {

enum ServoModel : std::int32_t {
  kServoNone = 0,  // no servo identified
  kServoStandard = 1,
  kServoPro = 2,
};

inline constexpr std::string_view kStandardModelTag = "QX-MDXXX";
inline constexpr std::string_view kProModelTag = "QX-MDPRO";

}  // namespace quorvel
