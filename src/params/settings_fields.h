#pragma once
// The sliders of each model's editor as named settings: the stable name
// scripts use, the caption the editor shows above the slider, where the
// value lives in the settings, its range and how the editor shows it.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "params/codecs.h"

namespace quorvel {

// How an editor's value label shows a slider position.
enum class ShownAs {
  kNumber,     // the position
  kMagnitude,  // the position without its sign (the standard editor's trim)
  kDirection,  // 0 "CW", 1 "CCW"
};

template <typename Settings>
struct SettingField {
  std::string_view name;     // lower-case, stable: "torque", "dead-band"
  std::string_view caption;  // the caption of the slider in the editor
  int Settings::*member;
  SliderRange range;
  ShownAs shownAs;
};

using StandardField = SettingField<StandardSettings>;
using ProField = SettingField<ProSettings>;

// In the order the editors lay the sliders out, trim first.
// clang-format off
inline constexpr StandardField kStandardFields[] = {
    {"trim", "Servo Trim", &StandardSettings::cxtrNutral, standard_range::kNutral, ShownAs::kMagnitude},
    {"torque", "Torque", &StandardSettings::cxtrTorque, standard_range::kTorque, ShownAs::kNumber},
    {"damper", "Damper", &StandardSettings::cxtrBoost, standard_range::kBoost, ShownAs::kNumber},
    {"frequency", "Frequency", &StandardSettings::cxtrSpeed, standard_range::kSpeed, ShownAs::kNumber},
    {"torque-curve", "Torque Curve", &StandardSettings::cxtrTorqueCurve, standard_range::kTorqueCurve, ShownAs::kNumber},
    {"damper-point", "Damper Point", &StandardSettings::cxtrCurve, standard_range::kCurve, ShownAs::kNumber},
    {"dead-band", "Dead Band", &StandardSettings::cxtrDB, standard_range::kDB, ShownAs::kNumber},
    {"speed-curve", "Speed Curve", &StandardSettings::cxtrSpeedCurve, standard_range::kSpeedCurve, ShownAs::kNumber},
    {"max-power", "Max Power", &StandardSettings::cxtrMaxPower, standard_range::kMaxPower, ShownAs::kNumber},
    {"direction", "Direction", &StandardSettings::cxtrDir, standard_range::kDir, ShownAs::kDirection},
};
// clang-format on

// clang-format off
inline constexpr ProField kProFields[] = {
    {"trim", "SERVO TRIM", &ProSettings::cxtrNutral, pro_range::kNutral, ShownAs::kNumber},
    {"torque", "TORQUE", &ProSettings::cxtTorque_sysamp, pro_range::kTorque, ShownAs::kNumber},
    {"intl-torque", "INTL TORQUE", &ProSettings::cxtIntTorque_pwmL1, pro_range::kIntTorque, ShownAs::kNumber},
    {"mid-torque", "MID-TORQUE", &ProSettings::cxtMidTorque_pwmL2, pro_range::kMidTorque, ShownAs::kNumber},
    {"max-torque", "MAX-TORQUE", &ProSettings::cxtMaxTorque_pwmL3, pro_range::kMaxTorque, ShownAs::kNumber},
    {"torque-curve", "TORQUE CURVE", &ProSettings::cxtTorqueCurve_boost, pro_range::kTorqueCurve, ShownAs::kNumber},
    {"damper", "DAMPER", &ProSettings::cxtDamper_fbkamp, pro_range::kDamper, ShownAs::kNumber},
    {"damper-point", "DAMPER POINT", &ProSettings::cxtcxtDamperPoint_minpwm, pro_range::kDamperPoint, ShownAs::kNumber},
    {"speed-curve", "SPEED CURVE", &ProSettings::cxtSpeedCurve_Speed, pro_range::kSpeedCurve, ShownAs::kNumber},
    {"counter-assist", "COUNTER ASSIST", &ProSettings::cxtCounterAss, pro_range::kCounterAssist, ShownAs::kNumber},
    {"max-power", "MAX POWER", &ProSettings::cxtMaxSpeed_MaxPwm, pro_range::kMaxSpeed, ShownAs::kNumber},
    {"frequency", "FREQUENCY", &ProSettings::cxtFreqency_fbkStep, pro_range::kFrequency, ShownAs::kNumber},
    {"dead-band", "DEADBAND", &ProSettings::cxtDB_DeadBand, pro_range::kDeadBand, ShownAs::kNumber},
    {"direction", "DIRECTION", &ProSettings::cxtDir, pro_range::kDir, ShownAs::kDirection},
};
// clang-format on

// The field of a settings member in an editor's table of fields.
template <typename Settings, std::size_t N>
constexpr const SettingField<Settings>& FieldOf(const SettingField<Settings> (&fields)[N],
                                                int Settings::*member) {
  for (const SettingField<Settings>& field : fields) {
    if (field.member == member) return field;
  }
  throw std::logic_error("a slider without a settings field");
}

// The text an editor's value label shows for a position.
inline std::string ShownValue(ShownAs shownAs, int position) {
  switch (shownAs) {
    case ShownAs::kMagnitude: return std::to_string(position < 0 ? -position : position);
    case ShownAs::kDirection: return position == 1 ? "CCW" : "CW";
    case ShownAs::kNumber: break;
  }
  return std::to_string(position);
}

}  // namespace quorvel
