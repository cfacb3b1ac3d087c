/*
 * Tests how the two editors react to the simulated adapter: its arrival at start, a failing
 * adapter check, other HID devices, a second adapter, unplugs during a message box or a transfer,
 * servo identification by the poll timer, arrival and loss seen only by the periodic device
 * listing, and a device node the user may not open. GuiFixture supplies Form1, Form2, the
 * controller, the adapter and a dialog recorder. Device notifications are queued, so each test
 * calls Pump to let the event loop handle them. Poll ticks are driven by calling tmr1Timer
 * directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QtTest/QTest>

#include "platform/manual_rescan_clock.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::FaultKind;
using sim::ServoKind;
using ::testing::ElementsAre;

// Adds button helpers on top of GuiFixture, whose controller, adapter, dialogs and State() all
// tests share.
class AdapterAttachTest : public GuiFixture {
 protected:
  // The six buttons that need the adapter, three in each editor; the enabled checks cover exactly
  // these.
  std::vector<QWidget*> DeviceButtons() const {
    return {Form1->btnRead, Form1->btnWrite, Form1->btnUPF,
            Form2->btnRead, Form2->btnWrite, Form2->btnFirmUpgrade};
  }
  void ExpectButtonsEnabled(bool enabled) const {
    for (QWidget* button : DeviceButtons()) {
      // The object name in the message tells which button failed.
      EXPECT_EQ(button->isEnabled(), enabled) << button->objectName().toStdString();
    }
  }
};

// Straight after construction the buttons are enabled and both USB icons are visible; only a
// notification about the adapter changes them.
TEST_F(AdapterAttachTest, DesignStateBeforeAnyNotification) {
  ExpectButtonsEnabled(true);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_FALSE(Form2->imgUSBC->isHidden());
  EXPECT_FALSE(Form2->imgUSBD->isHidden());
  // The disconnected icon lies on top of the connected one.
  const auto children = Form2->children();
  // Qt paints siblings in child order, so the higher index is drawn last.
  EXPECT_GT(children.indexOf(Form2->imgUSBD), children.indexOf(Form2->imgUSBC));
  EXPECT_FALSE(State().adapterReady);
  EXPECT_EQ(State().servoModel, kServoNone);
  // With no servo known, the mode starts at 1.
  EXPECT_EQ(State().modeId, 1);
}

TEST_F(AdapterAttachTest, AnAdapterPresentAtStartIsTakenOnceTheLoopRuns) {
  controller.AddAdapter(adapter);
  controller.Start();
  EXPECT_FALSE(State().adapterDevice) << "not from inside Start";
  // Pump delivers the queued arrival; only then is the adapter opened, checked and announced.
  Pump();
  ASSERT_TRUE(State().adapterDevice);
  EXPECT_TRUE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: Connect ");
  EXPECT_TRUE(Form1->tmr1->isActive());
  // The poll timer runs every 700 ms while the adapter is ready.
  EXPECT_EQ(Form1->tmr1->interval(), 700);
  ExpectButtonsEnabled(true);
  EXPECT_FALSE(Form2->imgUSBC->isHidden());
  EXPECT_TRUE(Form2->imgUSBD->isHidden());
  // The connected icon sits at x 130 once shown.
  EXPECT_EQ(Form2->imgUSBC->x(), 130);
  // Byte 1 of a report is its command; 0x91 is the adapter check sent on arrival, as the listing
  // test below also expects.
  EXPECT_EQ(adapter->WrittenReports().at(0)[1], 0x91);
}

// A failed check keeps the device in State but not ready, and the UI turns fully to disconnected,
// with the buttons disabled.
TEST_F(AdapterAttachTest, FailingAdapterCheckLeavesItHeldButUnusable) {
  adapter->SetAdapterCheckPasses(false);
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  EXPECT_TRUE(State().adapterDevice);
  EXPECT_FALSE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
  EXPECT_FALSE(Form1->tmr1->isActive());
  ExpectButtonsEnabled(false);
  EXPECT_TRUE(Form2->imgUSBC->isHidden());
  EXPECT_FALSE(Form2->imgUSBD->isHidden());
}

// One device from another vendor and one sharing a vendor id with another product id; neither may
// disturb the ready adapter or cause any report.
TEST_F(AdapterAttachTest, OtherDevicesChangeNothing) {
  StartWithServo(ServoKind::kStandard);
  const HidDeviceInfo mouse{"/dev/hidraw9", 0x046D, 0xC077};
  const HidDeviceInfo sameVendor{"/dev/hidraw8", 0x0471, 0x0001};
  // Each device is plugged and unplugged before one Pump, so both notifications are handled
  // together.
  for (const HidDeviceInfo& other : {mouse, sameVendor}) {
    controller.PlugOtherDevice(other);
    controller.UnplugOtherDevice(other);
    Pump();
  }
  EXPECT_TRUE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: Connect ");
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

// The held adapter stays at sim:adapter-0 and the second one never receives a report.
TEST_F(AdapterAttachTest, ASecondAdapterIsNotTakenAndItsUnplugLeavesTheFirstAlone) {
  StartWithServo(ServoKind::kStandard);
  ASSERT_EQ(State().servoModel, kServoStandard);
  auto second = std::make_shared<sim::SimulatedAdapter>("sim:adapter-1");
  controller.AddAdapter(second);
  Pump();
  EXPECT_EQ(State().adapterDevice->Info().path, "sim:adapter-0");
  EXPECT_TRUE(second->WrittenReports().empty());
  // The held adapter was tested again and its servo is identified afresh.
  EXPECT_EQ(adapter->WrittenReports().at(0)[1], 0x91);
  EXPECT_FALSE(State().servoWasPresent);

  // Removing the adapter that was never taken must leave the held one ready and polled.
  second->SetPlugged(false);
  Pump();
  EXPECT_TRUE(State().adapterReady);
  EXPECT_EQ(State().adapterDevice->Info().path, "sim:adapter-0");
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: Connect ");
  EXPECT_TRUE(Form1->tmr1->isActive());
}

// Unplug clears the device and readiness and stops the poll, but the servo model, the pro picture
// and slider positions stay.
TEST_F(AdapterAttachTest, UnplugStopsThePollAndKeepsTheServoModel) {
  StartWithServo(ServoKind::kPro);
  // A slider is moved first so that keeping its position is observable.
  Form2->cxtTorque_sysamp->SetPosition(33);
  adapter->SetPlugged(false);
  Pump();
  EXPECT_FALSE(State().adapterDevice);
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
  ExpectButtonsEnabled(false);
  EXPECT_EQ(State().servoModel, kServoPro);
  EXPECT_FALSE(Form2->imgSTPic->isHidden()) << "the pro picture stays";
  EXPECT_EQ(Form2->cxtTorque_sysamp->Position(), 33) << "sliders keep their positions";

  // Back again: the first tick identifies the servo afresh.
  adapter->SetPlugged(true);
  // The replug makes the adapter ready after Pump, but the servo is identified only on the next
  // poll tick.
  Pump();
  EXPECT_TRUE(State().adapterReady);
  Form1->tmr1Timer();
  EXPECT_EQ(State().servoModel, kServoPro);
}

// The hook runs while the success box is open, so the unplug is handled inside the box's nested
// loop after the read has already finished.
TEST_F(AdapterAttachTest, UnplugWhileAMessageBoxIsOpen) {
  StartWithServo(ServoKind::kStandard);
  dialogs.whileBoxOpen = [this](const ShownBox&) {
    adapter->SetPlugged(false);
    Pump();
  };
  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Success read parameter!"));
  EXPECT_FALSE(State().adapterDevice);
  EXPECT_FALSE(State().adapterReady);
  dialogs.whileBoxOpen = nullptr;
  // With the hook gone, the next read finds no adapter and refuses.
  Form1->btnReadClick(nullptr);
  EXPECT_EQ(dialogs.shown.back().text, "Please check connect of module!");
}

TEST_F(AdapterAttachTest, UnplugInTheMiddleOfATransferFailsItCleanly) {
  StartWithServo(ServoKind::kStandard);
  // The injected unplug breaks the read partway; the editor shows the failure, and the loss of the
  // adapter is seen only after Pump.
  adapter->InjectFault({FaultKind::kUnplug, 2, {}});
  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't read parameter!"));
  Pump();
  EXPECT_FALSE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
}

// The custom block attached before start is kept: StartWithServo(kNone) leaves it in place, as the
// decoded settings below show.
TEST_F(AdapterAttachTest, PollShowsTheIdentifiedServoAndClearsIt) {
  ParameterBlock zelta = sim::FreshServoMemory(ServoKind::kStandard);
  // With byte 38 set to 0x40, the block is expected to give mode 3.
  zelta[38] = 0x40;
  adapter->AttachServo(zelta);
  StartWithServo(ServoKind::kNone);
  EXPECT_EQ(State().servoModel, kServoStandard);
  EXPECT_EQ(State().modeId, 3);
  EXPECT_EQ(Form1->cxlbl2->text(), "QX-MD");
  EXPECT_FALSE(Form1->img1->isHidden());
  EXPECT_EQ(Form1->vgrctnglRectangle2->Fill(), "#FFF0F0F0");
  EXPECT_EQ(Form1->vgtxtText2->Fill(), "#FF424242");
  EXPECT_EQ(Form1->vgrctnglRectangle1->Fill(), "#FFFC0301");
  EXPECT_EQ(Form1->vgtxtText1->Fill(), "#FFFFFFFF");
  EXPECT_EQ(Form1->CurrentSettings(), DecodeStandardBlock(zelta));

  adapter->RemoveServo();
  Form1->tmr1Timer();
  EXPECT_EQ(Form1->cxlbl2->text(), "QX-MD") << "the first tick without servo changes nothing";
  // A second tick without a servo is needed before the display and the model are cleared.
  Form1->tmr1Timer();
  EXPECT_EQ(Form1->cxlbl2->text(), " ");
  EXPECT_TRUE(Form1->img1->isHidden());
  EXPECT_TRUE(Form2->imgSTPic->isHidden());
  EXPECT_EQ(State().servoModel, kServoNone);
  EXPECT_EQ(State().modeId, 3) << "never reset when the servo goes";
}

TEST_F(AdapterAttachTest, ProServoGoesToTheProEditor) {
  // The pro picture is hidden first so that showing it is observable.
  Form2->imgSTPic->hide();
  const StandardSettings standardBefore = Form1->CurrentSettings();
  StartWithServo(ServoKind::kPro);
  EXPECT_EQ(State().servoModel, kServoPro);
  EXPECT_FALSE(Form2->imgSTPic->isHidden());
  EXPECT_EQ(Form2->CurrentSettings(), DecodeProBlock(adapter->Memory()));
  // Identifying a pro servo must leave the standard editor's settings as they were.
  EXPECT_EQ(Form1->CurrentSettings(), standardBefore);
  EXPECT_EQ(Form1->vgrctnglRectangle1->Fill(), "#FFFC0301") << "mode look untouched";
}

// Where device events never arrive, the periodic listing of the devices
// brings the same unplug and arrival handling, once per change.
TEST_F(AdapterAttachTest, UnplugAndReplugWithoutDeviceEventsAreSeenByTheListing) {
  StartWithServo(ServoKind::kStandard);
  // The manual clock makes the listing run only on Advance; with device events withheld, the
  // listing is the only way changes arrive.
  ManualRescanClock& listing = UseManualRescanClock(controller);
  controller.WithholdHotplugEvents(true);
  ASSERT_TRUE(State().adapterReady);
  adapter->SetPlugged(false);
  Pump();
  EXPECT_TRUE(State().adapterReady) << "no event came";
  // Each Advance runs one listing, and Pump handles whatever change it found.
  listing.Advance();
  Pump();
  ASSERT_FALSE(State().adapterDevice) << "the listing did not see the unplug";
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
  ExpectButtonsEnabled(false);
  EXPECT_TRUE(Form2->imgUSBC->isHidden());

  // The log is cleared so that the counts below cover only the replug.
  adapter->ClearLog();
  adapter->SetPlugged(true);
  listing.Advance();
  Pump();
  ASSERT_TRUE(State().adapterReady) << "the listing did not see the plug";
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: Connect ");
  ExpectButtonsEnabled(true);
  EXPECT_TRUE(Form1->tmr1->isActive());
  ASSERT_FALSE(adapter->WrittenReports().empty());
  EXPECT_EQ(adapter->WrittenReports()[0][1], 0x91) << "the arrival's adapter check";
  EXPECT_EQ(adapter->WrittenReports().size(), 1u) << "checked once: announced once";
  EXPECT_TRUE(dialogs.shown.empty());
}

// An adapter whose node the user may not open: one message, placed from the
// editor in use, says why and how to grant access; both editors show no
// adapter.
class DeniedAdapterTest : public AdapterAttachTest, public ::testing::WithParamInterface<bool> {};

// Runs once per editor: with the pro editor, Form2 is shown borderless at 210,110 and Form1 is
// moved to the same place.
TEST_P(DeniedAdapterTest, AnAdapterThatCannotBeOpenedIsExplained) {
  const bool pro = GetParam();
  if (pro) {
    Form2->MakeBorderless();
    Form2->move(210, 110);
    Form2->show();
    Form1->move(Form2->pos());  // as after the pro editor's drag
  } else {
    Form1->move(120, 60);
    Form1->show();
  }
  // Access is denied before the adapter is added, so opening it fails on arrival.
  controller.DenyAccess(adapter->Info().path);
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  EXPECT_FALSE(State().adapterDevice);
  EXPECT_FALSE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: NONE");
  ExpectButtonsEnabled(false);
  EXPECT_TRUE(Form2->imgUSBC->isHidden());
  EXPECT_FALSE(Form2->imgUSBD->isHidden());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const std::string text = dialogs.shown[0].text.toStdString();
  EXPECT_THAT(text, ::testing::HasSubstr("No permission to open the adapter at sim:adapter-0."));
  EXPECT_THAT(text, ::testing::HasSubstr("70-quorvel-adapter.rules /etc/udev/rules.d/"));
  EXPECT_THAT(text, ::testing::HasSubstr("unplug the adapter and plug it in again"));
  // The box always belongs to Form1 and takes its position, which in the pro case equals Form2's.
  EXPECT_EQ(dialogs.shown[0].window, Form1);
  EXPECT_EQ(dialogs.shown[0].windowPosition, pro ? QPoint(210, 110) : QPoint(120, 60));
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "nothing reaches an adapter not opened";

  // The editor's own Read refuses; once access is granted, a replug works.
  dialogs.shown.clear();
  // No servo could be identified without the adapter, so the model is set by hand to let the
  // chosen editor's Read reach its own connection check.
  State().servoModel = pro ? kServoPro : kServoStandard;
  if (pro) {
    Form2->btnReadClick(Form2->btnRead);
  } else {
    Form1->btnReadClick(Form1->btnRead);
  }
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please check connect of module!"));
  // The false argument lifts the denial; the unplug and replug then give a fresh arrival that
  // opens the adapter.
  controller.DenyAccess(adapter->Info().path, false);
  adapter->SetPlugged(false);
  adapter->SetPlugged(true);
  Pump();
  EXPECT_TRUE(State().adapterReady);
  EXPECT_EQ(Form1->cxlblHID->text(), "USB: Connect ");
  // The one box is the refusal above; the successful replug adds none.
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

// The bool parameter selects the editor, and the lambda names each instance after it.
INSTANTIATE_TEST_SUITE_P(BothEditors, DeniedAdapterTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ProEditor" : "StandardEditor";
                         });

}  // namespace
}  // namespace quorvel::testing
