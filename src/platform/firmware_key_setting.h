#pragma once
// The firmware key byte as a user setting, so a user or a shop can use the key
// a maker's firmware files were written with, without rebuilding.
//
// Stored with QSettings (organisation "Quorvel", application "Quorvel") under
// firmware/keyByte as "0x5C"-style hexadecimal or decimal 0..255. Nothing here
// logs or shows the value.

#include <QSettings>
#include <QString>
#include <cstdint>

namespace quorvel {

inline constexpr char kFirmwareKeySettingKey[] = "firmware/keyByte";

struct FirmwareKeySetting {
  std::uint8_t keyByte = 0;
  bool fromSettings = false;  // a valid stored value is in use
  QString problem;            // why a stored value was ignored; empty if none was
};

// Missing or invalid values give the built-in byte; an invalid one also says why.
FirmwareKeySetting ReadFirmwareKeySetting(const QSettings& settings);

// The same from the user's settings: QSettings("Quorvel", "Quorvel").
FirmwareKeySetting ReadFirmwareKeySetting();

}  // namespace quorvel
