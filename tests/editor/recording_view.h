/*
 * Test double for EditorView that turns each call from the editor flows into a line of text
 * appended to events, so a test can compare the whole sequence of what was shown. Messages and
 * recovery texts also go into their own lists, and comparisons go only to comparisons. The slider,
 * poll and retry calls keep the last value, so StandardSettingsShown, ProSettingsShown and the
 * flags report it back. The whileMessage and whileDialog hooks let a test act from inside a modal
 * step, after that step has been recorded.
 */
#pragma once
// A view of the editor flows that writes down, in order, everything the
// flows show, and answers what they ask as the test set it up.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_view.h"
#include "firmware/firmware_key.h"

namespace quorvel::test {

class RecordingView final : public EditorView {
 public:
  // "message standard: Success read parameter!", "poll off", "range torque", ...
  std::vector<std::string> events;
  // Only the messages, with the window they came from.
  std::vector<std::string> messages;
  // Last settings passed to ShowSettings. The *SettingsShown queries return them unchanged, so a
  // test can preset them to stand for what the sliders hold.
  StandardSettings standardSliders;
  ProSettings proSliders;
  bool pollRunning = false;
  bool retryRunning = false;
  // What ChooseFirmwareFile returns; nullopt means no file was chosen.
  std::optional<std::string> firmwareFile;
  // Runs while a message box is open, and while the file dialog is.
  std::function<void(std::string_view)> whileMessage;
  std::function<void()> whileDialog;

  void ShowMessage(EditorWindow window, std::string_view text) override {
    // The prefix names the window, so messages hold entries like "pro: text". The hook below gets
    // only the raw text without the prefix, and it runs after both lists are updated.
    const std::string shown =
        std::string(window == EditorWindow::kPro ? "pro: " : "standard: ") + std::string(text);
    messages.push_back(shown);
    events.push_back("message " + shown);
    if (whileMessage) whileMessage(text);
  }
  void ShowSettings(const StandardSettings& settings) override {
    standardSliders = settings;
    events.emplace_back("sliders standard");
  }
  void ShowSettings(const ProSettings& settings) override {
    proSliders = settings;
    events.emplace_back("sliders pro");
  }
  StandardSettings StandardSettingsShown() override { return standardSliders; }
  ProSettings ProSettingsShown() override { return proSliders; }
  void SetSliderRange(const StandardField& field) override {
    events.push_back("range " + std::string(field.name));
  }
  void ShowSliderLabel(const StandardField& field) override {
    events.push_back("label " + std::string(field.name));
  }
  void ShowModeLook(bool zelta) override {
    events.emplace_back(zelta ? "look ZELTA" : "look STANDARD");
  }
  // Gives lines like: adapter connected "label" tip "text". The tip part is left off when the tool
  // tip is empty.
  void ShowAdapter(const AdapterLook& look) override {
    std::string shown = std::string("adapter ") + (look.connected ? "connected" : "gone") + " \"" +
                        std::string(look.label) + "\"";
    if (!look.toolTip.empty()) shown += " tip \"" + look.toolTip + "\"";
    events.push_back(shown);
  }
  // An empty label adds nothing, so a hidden servo without a label reads "servo standard hidden".
  void ShowServo(EditorWindow editor, bool shown, std::string_view label) override {
    events.push_back(std::string("servo ") + (editor == EditorWindow::kPro ? "pro " : "standard ") +
                     (shown ? "shown" : "hidden") +
                     (label.empty() ? "" : " \"" + std::string(label) + "\""));
  }
  void EnableDeviceButtons(bool enabled) override {
    events.emplace_back(enabled ? "buttons on" : "buttons off");
  }
  void ShowProgressBars(bool visible) override {
    events.emplace_back(visible ? "bars shown" : "bars hidden");
  }
  void SetProgress(int percent) override { events.push_back("progress " + std::to_string(percent)); }
  void RunPoll(bool run) override {
    pollRunning = run;
    events.emplace_back(run ? "poll on" : "poll off");
  }
  void RunAdapterRetry(bool run) override {
    retryRunning = run;
    events.emplace_back(run ? "retry on" : "retry off");
  }
  void StandInForProEditor() override { events.emplace_back("stand in for the pro editor"); }
  // The event is recorded before the hook runs, so anything the hook causes appears after "file
  // dialog" in events.
  std::optional<std::string> ChooseFirmwareFile() override {
    events.emplace_back("file dialog");
    if (whileDialog) whileDialog();
    return firmwareFile;
  }
  // Always answers the default key byte; this double has no setting to change it.
  std::uint8_t FirmwareKeyByte() override { return kDefaultFirmwareKeyByte; }
  void Trace(std::string_view text) override { events.push_back("trace " + std::string(text)); }
  // Any model other than kServoPro is recorded as "standard". The model goes to events and the
  // text only to offers.
  void OfferRecovery(ServoModel model, std::string_view text) override {
    events.push_back("offer recovery " + std::string(model == kServoPro ? "pro" : "standard"));
    offers.emplace_back(text);
  }
  std::vector<std::string> offers;
  // Nothing is added to events here, so an event-sequence check never sees comparisons. Each
  // change adds " caption before->after", and the note, if any, comes last.
  void ShowComparison(EditorWindow window, const Comparison& comparison) override {
    std::string text = std::string(window == EditorWindow::kPro ? "pro" : "standard") + " against " +
                       comparison.against + ":";
    for (const HistoryChange& change : comparison.changes) {
      text += " " + change.caption + " " + change.before + "->" + change.after;
    }
    if (!comparison.note.empty()) text += " " + comparison.note;
    comparisons.push_back(text);
  }
  std::vector<std::string> comparisons;

  // The events that start with `prefix`, in order.
  std::vector<std::string> EventsStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& e : events) {
      // rfind starting at position 0 can only match at the start, so this is a prefix test; an
      // empty prefix matches every event.
      if (e.rfind(prefix, 0) == 0) found.push_back(e);
    }
    return found;
  }
  // Sliders, the poll and retry flags, firmwareFile and the hooks are left as they are; only the
  // recorded text starts over.
  void Clear() {
    events.clear();
    messages.clear();
    offers.clear();
    comparisons.clear();
  }
};

}  // namespace quorvel::test
