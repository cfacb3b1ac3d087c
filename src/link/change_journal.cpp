/*
 * Maps each JournalOperation to the stable name its journal entries carry, and back again, through
 * one table of pairs.
 */
#include "link/change_journal.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {
constexpr std::array<std::pair<JournalOperation, std::string_view>, 8> kNames = {{
    {JournalOperation::kWrite, "write"},
    {JournalOperation::kSet, "set"},
    {JournalOperation::kPreset, "preset"},
    {JournalOperation::kReset, "reset"},
    {JournalOperation::kFlash, "flash"},
    {JournalOperation::kRestore, "restore"},
    {JournalOperation::kRecover, "recover"},
    {JournalOperation::kLeaveBootloader, "leave-bootloader"},
}};
}  // namespace

std::string_view JournalOperationName(JournalOperation operation) {
  for (const auto& [op, name] : kNames) {
    if (op == operation) return name;
  }
  // An operation missing from kNames reads as "unknown".
  return "unknown";
}

// A name must match exactly, case included; an unknown name gives nothing.
std::optional<JournalOperation> JournalOperationFromName(std::string_view name) {
  for (const auto& [op, known] : kNames) {
    if (known == name) return op;
  }
  return std::nullopt;
}

}  // namespace quorvel
