#pragma once
// The session's state as tests set it: a refusal or a busy adapter is
// easier to arrange here than on the wire. Only tests define this class.

#include "link/link_state.h"
#include "link/servo_session.h"

namespace quorvel {

class SessionStateForTests {
 public:
  static LinkState& Of(ServoSession& session) { return session.state_; }
};

}  // namespace quorvel
