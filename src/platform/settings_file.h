#pragma once
// The settings file (*.qvm): one raw 95-byte parameter block, no header.
// Only the file side lives here; dialogs, the overwrite question and the
// codecs belong to the editor windows.

#include <QString>
#include <optional>

#include "params/parameter_block.h"

namespace quorvel {

// The name a chosen save name is written under: ".qvm" is appended unless the
// name already ends in it (in any letter case).
QString SettingsFileNameFor(const QString& chosen);

struct SettingsFileWriteResult {
  bool ok = false;
  QString error;  // names the file; empty on success
};

struct SettingsFileReadResult {
  std::optional<ParameterBlock> block;  // set only for a file of exactly 95 bytes
  QString error;                        // names the file; empty on success
};

// Writes the block through a temporary file in the same folder that replaces
// fileName only once all 95 bytes are on disk; on failure an existing file
// stays as it was. A name that is not a regular file is refused.
SettingsFileWriteResult WriteSettingsFile(const QString& fileName, const ParameterBlock& block);

// Reads a settings file. Anything but exactly 95 bytes is refused, so a short
// file or a firmware file never reaches the sliders, and so is anything that
// is not a regular file (a folder, a named pipe, a device), without waiting.
SettingsFileReadResult ReadSettingsFile(const QString& fileName);

}  // namespace quorvel
