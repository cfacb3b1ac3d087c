// The protocol's numbers the page's JavaScript needs, from the constants
// the core itself uses, so the page types none of them.

#include <emscripten.h>

#include "editor/editor_flows.h"
#include "link/commands.h"
#include "link/hid_device.h"
#include "link/servo_poll.h"
#include "params/parameter_block.h"
#include "params/presets.h"
#include "web/core/json.h"
#include "web/core/page_ids.h"
#include "web/core/returned.h"
#include "web/core/simulation.h"

using namespace quorvel;
using namespace quorvel::web;

extern "C" {

// One JSON object, asked once at start-up.
EMSCRIPTEN_KEEPALIVE const char* q_constants() {
  // Each group of related numbers becomes a nested object, and the finished text goes back through
  // Return.
  Json json;
  json.Begin();
  // Each constant is cast to int so the int overload of Field writes it as a JSON number.
  json.Object("adapter")
      .Field("vendorId", static_cast<int>(kAdapterVendorId))
      .Field("productId", static_cast<int>(kAdapterProductId))
      .End();
  json.Object("report")
      .Field("id", static_cast<int>(kReportId))
      .Field("size", static_cast<int>(kReportSize))
      .End();
  json.Field("pollIntervalMs", kPollIntervalMs);
  json.Field("blockSize", static_cast<int>(kParameterBlockSize));
  json.Object("editors").Field("standard", kStandardEditor).Field("pro", kProEditor).End();
  json.Object("modes")
      .Field("standard", static_cast<int>(kModeIdStandard))
      .Field("zelta", static_cast<int>(kModeIdZelta))
      .End();
  json.Object("presetTags")
      .Field("basic", ProPresetTag(kModeIdBasic))
      .Field("futaba", ProPresetTag(kModeIdFutaba))
      .Field("sanwa", ProPresetTag(kModeIdSanwa))
      .End();
  json.Object("arrival")
      .Field("simulated", kArrivalSimulated)
      .Field("notOpened", kArrivalNotOpened)
      .Field("noPermission", kArrivalNoPermission)
      .Field("openRefused", kArrivalOpenRefused)
      .End();
  json.Object("adapterLabels").Field("inUse", adapter_text::kInUse).End();
  // Left open: the servos object below nests inside simulation.
  json.Object("simulation").Field("rig", kPageRig);
  json.Object("servos")
      .Field("none", kSimulatedNone)
      .Field("standard", kSimulatedStandard)
      .Field("pro", kSimulatedPro)
      .Field("unknown", kSimulatedUnknownTag)
      .End();
  // Closes simulation; the End in the return closes the outer object opened by Begin.
  json.End();
  return Return(json.End().Text());
}

}  // extern "C"
