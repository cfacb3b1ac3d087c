/*
 * Reads the firmware key byte from a QSettings store, starting from the built-in byte and
 * replacing it only when the stored text parses; a value that does not parse keeps the built-in
 * byte and fills in problem instead.
 */
#include "platform/firmware_key_setting.h"

#include "firmware/firmware_key.h"

namespace quorvel {

FirmwareKeySetting ReadFirmwareKeySetting(const QSettings& settings) {
  FirmwareKeySetting result;
  result.keyByte = kDefaultFirmwareKeyByte;
  // An absent setting is not a problem: the built-in byte comes back with fromSettings false and
  // no text.
  if (!settings.contains(QLatin1String(kFirmwareKeySettingKey))) return result;

  const QByteArray text = settings.value(QLatin1String(kFirmwareKeySettingKey)).toString().toLatin1();
  if (const auto parsed = ParseKeyByte(std::string_view(text.constData(), text.size()))) {
    result.keyByte = *parsed;
    result.fromSettings = true;
    return result;
  }
  // The stored text is not echoed: it may be a mistyped key.
  result.problem = QStringLiteral(
                       "The setting %1 in %2 is not a number from 0 to 255 (decimal, or "
                       "hexadecimal with 0x); the built-in firmware key is used instead.")
                       .arg(QLatin1String(kFirmwareKeySettingKey), settings.fileName());
  return result;
}

FirmwareKeySetting ReadFirmwareKeySetting() {
  const QSettings settings(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
  return ReadFirmwareKeySetting(settings);
}

}  // namespace quorvel
