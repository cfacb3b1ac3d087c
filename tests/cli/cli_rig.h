/*
 * Runs the command-line entry point in-process against one simulated adapter that carries a
 * standard servo. The constructor wires the environment: the simulated controller as the device
 * source, a short answer timeout, a pause hook that logs each pause on the adapter before calling
 * the test's onPause, an interrupt flag the test flips, and a fixed byte filler. Run clears both
 * streams and the adapter's log before each run, so Commands, Requests and Count see only the
 * reports of the latest run. The file helpers read and write whole parameter blocks in the
 * fixture's temporary folder.
 */
#pragma once
// quorvel-cli run in-process against simulated adapters: the controller,
// the pauses, the interrupt and both output streams belong to the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "firmware/test_files.h"
#include "link/commands.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_adapter.h"

namespace quorvel::test {

class CliRig : public ::testing::Test {
 protected:
  CliRig() : adapter(std::make_shared<sim::SimulatedAdapter>("sim:adapter-0")) {
    adapter->AttachServo(sim::ServoKind::kStandard);
    controller.AddAdapter(adapter);
    env.devices = &controller;
    env.answerTimeoutMs = 5;
    // Each pause is recorded on the adapter first, so the log shows it even when onPause changes
    // the adapter or raises the interrupt.
    env.pause = [this](int ms) {
      adapter->RecordPause(ms);
      if (onPause) onPause(ms);
    };
    env.interrupted = [this] { return interrupted; };
    std::uint8_t next = 0;
    // The mutable copy of next starts at zero and steps by 37 modulo 255, giving 37, 74, 111, 148,
    // 185, 222, then 259 % 255 = 4; every fixture gets the same sequence.
    env.filler = [next]() mutable { return next = static_cast<std::uint8_t>((next + 37) % 255); };
  }

  int Run(std::vector<std::string> args) {
    out.str({});
    err.str({});
    adapter->ClearLog();
    return cli::RunCli(args, env);
  }

  // The command byte of every request written, in order.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> commands;
    for (const Report& report : adapter->WrittenReports()) commands.push_back(report[1]);
    return commands;
  }
  std::vector<Report> Requests(std::uint8_t command) const {
    std::vector<Report> found;
    for (const Report& report : adapter->WrittenReports()) {
      if (report[1] == command) found.push_back(report);
    }
    return found;
  }
  int Count(std::uint8_t command) const { return static_cast<int>(Requests(command).size()); }

  std::string File(const std::string& name) { return dir.file(name); }
  void WriteBlock(const std::string& path, const ParameterBlock& block) {
    WriteFile(path, Bytes(block.begin(), block.end()));
  }
  // A file of the wrong length fails the current test through EXPECT_EQ but still returns a block,
  // padded with zeros or cut to the block's size.
  ParameterBlock ReadBlock(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    ParameterBlock block{};
    EXPECT_EQ(bytes.size(), block.size());
    for (std::size_t i = 0; i < block.size() && i < bytes.size(); ++i) block[i] = bytes[i];
    return block;
  }

  SimulatedDeviceController controller;
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  std::ostringstream out;
  std::ostringstream err;
  // Declared after out and err, so both streams exist when env binds to them.
  cli::Environment env{out, err};
  std::function<void(int)> onPause;
  bool interrupted = false;
  TempDir dir;
};

}  // namespace quorvel::test
