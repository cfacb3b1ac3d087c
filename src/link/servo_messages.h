#pragma once
// The texts the user reads after a servo flow, chosen from the flow's result
// here, once, so every front end shows the same words. Front ends place the
// text (a message box, a line on a terminal, a dialog on the page); they do
// not write their own.

#include <optional>
#include <string>
#include <string_view>

#include "link/servo_operations.h"
#include "link/servo_session.h"
#include "params/servo_model.h"

namespace quorvel::servo_text {

inline constexpr std::string_view kUseProVersion = "Please use QX-MD Pro version!";
inline constexpr std::string_view kUseStandardVersion = "Please use QX-MD version!";
inline constexpr std::string_view kConnectServo = "Please connect Servo!";
inline constexpr std::string_view kConnectAdapter = "Error! Please connect USB adapter!";
inline constexpr std::string_view kCheckModule = "Please check connect of module!";
inline constexpr std::string_view kReadDone = "Success read parameter!";
inline constexpr std::string_view kReadFailed = "Can't read parameter!";
inline constexpr std::string_view kWriteDone = "Success write parameter!";
inline constexpr std::string_view kWriteFailed = "Can't write parameter!";
inline constexpr std::string_view kResetDone = "Success to default!";
inline constexpr std::string_view kResetFailed = "Error! Can't set default!";
// The start window's answers to the model button of the other model.
inline constexpr std::string_view kClickPro = "Please click QX-MD Pro.";
inline constexpr std::string_view kClickStandard = "Please click QX-MD.";

// The refusal of a flow started for `editedModel` while the poll identified
// `servoModel`: a servo of the other model, then no servo at all. `borrowed`
// is true for a flow the pro editor runs through the standard editor, which
// leaves the model test to the pro editor. Nothing when the flow may go on.
std::optional<std::string_view> ModelRefusal(ServoModel servoModel, ServoModel editedModel,
                                             bool borrowed = false);

// What the start window answers when a model button is pressed; nothing
// when the editor of `chosenModel` opens.
std::optional<std::string_view> StartWindowRefusal(bool adapterReady, ServoModel servoModel,
                                                   ServoModel chosenModel);

// Why an adapter that is plugged in is not used (`ServoSession::AdapterRefusal`):
// another program holds it, and who, or its lock cannot be taken, and why.
// The editors' adapter tool tip and the start window say the same; nothing
// for an adapter that was not refused.
std::optional<std::string> AdapterRefusalText(const AdapterAttach& refusal);

// Why the adapter cannot be opened for want of access rights, and the udev
// rule that gives them: `node` is its device node (empty where the front end
// cannot know it, as in a browser); `ruleFile` the rule as the commands name
// it, quoted for a shell where it needs it. With the rule installed already,
// the adapter needs plugging in again (and the rules perhaps reloading);
// without, the commands that install it.
std::string AdapterNoPermissionText(std::string_view node, std::string_view ruleFile,
                                    bool ruleInstalled);

std::string_view ReadOutcome(const ServoResult& result);
// Write parameter and the presets say the same.
std::string_view WriteOutcome(const ServoResult& result);
std::string_view ResetOutcome(const ServoResult& result);

}  // namespace quorvel::servo_text
