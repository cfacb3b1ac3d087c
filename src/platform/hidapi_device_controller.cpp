/*
 * A Linux device controller that lists and opens devices with hidapi and uses libudev for hot-plug
 * and device identity. A udev monitor socket, watched by a QSocketNotifier, triggers a full rescan
 * whenever hidraw events arrive, and each enumeration tags devices with their sysfs path so that a
 * reused node number is told apart. When hid_open_path fails, the node is opened again directly to
 * get an errno, which HidOpenErrorText turns into a message that points at the adapter's udev rule
 * for permission errors. Which rule path is named depends on whether the running executable lies
 * in the build tree.
 */
#include "platform/hidapi_device_controller.h"

#include <fcntl.h>
#include <hidapi.h>
#include <libudev.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "link/servo_messages.h"

#ifndef QUORVEL_ADAPTER_RULE_FILE
#define QUORVEL_ADAPTER_RULE_FILE "packaging/70-quorvel-adapter.rules"
#endif
#ifndef QUORVEL_INSTALLED_RULE_FILE
#define QUORVEL_INSTALLED_RULE_FILE "/usr/lib/udev/rules.d/70-quorvel-adapter.rules"
#endif
#ifndef QUORVEL_BUILD_DIR
#define QUORVEL_BUILD_DIR ""
#endif

namespace quorvel {

namespace {

// The kernel keeps at most this many unread input reports per open hidraw
// node, so draining never needs more reads than that.
constexpr int kHidrawQueueLength = 64;

// Quotes a path for a shell command line when it needs it.
QString ShellWord(const QString& word) {
  // A word is left bare only when every character is a letter, a digit or one of /._+-; anything
  // else, including the empty word, is single-quoted, e.g. /tmp/my rules becomes '/tmp/my rules'.
  const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
    return c.isLetterOrNumber() || QStringLiteral("/._+-").contains(c);
  });
  if (plain) return word;
  QString quoted = word;
  // Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  return QStringLiteral("'%1'").arg(quoted);
}

// The errno of opening the node ourselves: hidapi keeps only a text.
int OpenErrorNumber(const std::string& path) {
  // The descriptor is closed at once because only the errno matters; 0 means this open succeeded
  // where hidapi's failed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// The sysfs path of a hidraw node, empty when the node is gone.
std::string SysfsPath(udev* context, const std::string& nodePath) {
  // The sysname is the part after the last slash, e.g. hidraw3 for /dev/hidraw3; a path without a
  // slash is used whole, since rfind gives npos and npos + 1 is 0.
  const std::string sysname = nodePath.substr(nodePath.rfind('/') + 1);
  udev_device* device = udev_device_new_from_subsystem_sysname(context, "hidraw", sysname.c_str());
  if (device == nullptr) return {};
  const char* devpath = udev_device_get_devpath(device);
  std::string result = devpath != nullptr ? devpath : "";
  udev_device_unref(device);
  return result;
}

}  // namespace

AdapterRule ChooseAdapterRule(const QString& executableDir, const QString& buildDir,
                              const QString& sourceRule, const QString& installedRule) {
  const QString dir = QDir::cleanPath(executableDir);
  const QString build = QDir::cleanPath(buildDir);
  // Paths are cleaned first, and a prefix must end at a separator, so /src/build/bin lies in build
  // dir /src/build but /src/build2 does not; an empty executable or build dir always gives the
  // installed rule.
  const bool inBuildTree = !buildDir.isEmpty() && !executableDir.isEmpty() &&
                           (dir == build || dir.startsWith(build + QLatin1Char('/')));
  return inBuildTree ? AdapterRule{sourceRule, false} : AdapterRule{installedRule, true};
}

QString HidOpenErrorText(const HidDeviceInfo& device, int errorNumber, const AdapterRule& rule) {
  return HidOpenErrorText(device, errorNumber, rule.path, rule.installed);
}

QString HidOpenErrorText(const HidDeviceInfo& device, int errorNumber, const QString& ruleFile,
                         bool ruleInstalled) {
  const QString node = QString::fromStdString(device.path);
  const bool adapter = device.vendorId == kAdapterVendorId && device.productId == kAdapterProductId;
  switch (errorNumber) {
    // errno 0 comes from OpenErrorNumber when its own open succeeded, so no cause is known.
    case 0: return QStringLiteral("Cannot open %1.").arg(node);
    case EACCES:
    case EPERM:
      if (!adapter) return QStringLiteral("No permission to open %1.").arg(node);
      // The rule path is shell-quoted only for the source rule; the installed rule's path is
      // passed as it stands.
      return QString::fromStdString(servo_text::AdapterNoPermissionText(
          device.path, (ruleInstalled ? ruleFile : ShellWord(ruleFile)).toStdString(), ruleInstalled));
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("%1 went away before it could be opened.").arg(node);
    default:
      return QStringLiteral("Cannot open %1: %2.")
          .arg(node, QString::fromStdString(std::generic_category().message(errorNumber)));
  }
}

AdapterRule CurrentAdapterRule() {
  // Without an application object there is no executable path: the installed rule.
  const QString executableDir =
      QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
  return ChooseAdapterRule(executableDir, QStringLiteral(QUORVEL_BUILD_DIR),
                           QStringLiteral(QUORVEL_ADAPTER_RULE_FILE),
                           QStringLiteral(QUORVEL_INSTALLED_RULE_FILE));
}

QString AdapterRuleFile() { return CurrentAdapterRule().path; }

HidapiDevice::HidapiDevice(HidDeviceInfo info, hid_device* handle)
    : info_(std::move(info)), handle_(handle) {}

HidapiDevice::~HidapiDevice() { hid_close(handle_); }

bool HidapiDevice::WriteReport(const Report& report) {
  // A short or failed write counts as failure.
  return hid_write(handle_, report.data(), report.size()) == static_cast<int>(report.size());
}

int HidapiDevice::ReadReport(Report& report, int timeoutMs) {
  const int received = hid_read_timeout(handle_, report.data(), report.size(), timeoutMs);
  // Any negative hidapi result becomes -1; 0 means the timeout passed with no report.
  return received < 0 ? -1 : received;
}

void HidapiDevice::DiscardPendingInput() {
  Report scratch{};
  for (int i = 0; i < kHidrawQueueLength; ++i) {
    // Zero-timeout reads stop at the first empty or failed one; the bound ends the loop even for a
    // device that keeps sending.
    if (hid_read_timeout(handle_, scratch.data(), scratch.size(), 0) <= 0) return;
  }
}

HidapiDeviceController::HidapiDeviceController(QObject* parent)
    : HidDeviceController(parent), udev_(udev_new()) {
  // udev_new may give null; the monitor, the enumeration and the destructor each check for that.
  hid_init();
}

HidapiDeviceController::~HidapiDeviceController() {
  // The notifier is deleted before the monitor whose socket it watches is released.
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
  hid_exit();
}

void HidapiDeviceController::Start() {
  // Repeated calls do nothing.
  if (started_) return;
  started_ = true;
  // A monitor that fails to open only records monitorError_; periodic rescanning still starts.
  OpenMonitor();
  // The monitor is listening before the first enumeration, so a device that
  // comes meanwhile is seen by one or the other.
  StartRescanning();
}

bool HidapiDeviceController::OpenMonitor() {
  if (udev_ == nullptr) {
    monitorError_ = QStringLiteral("libudev is not available: hot-plug is not watched.");
    return false;
  }
  // udevd announces a device once its rules (and so its access rights) are
  // applied; without udevd (containers, minimal systems) only the kernel's
  // own events exist.
  const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  monitor_ = udev_monitor_new_from_netlink(udev_, source);
  if (monitor_ == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    monitorError_ = QStringLiteral("Cannot listen to udev events: hot-plug is not watched.");
    // On any failed step the monitor is released and left null, so the destructor sees no monitor
    // to release and no notifier is connected.
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    return false;
  }
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &HidapiDeviceController::DrainMonitor);
  return true;
}

void HidapiDeviceController::DrainMonitor() {
  // The events only say that something changed; the enumeration says what.
  // Reading all of them first makes a burst cost one enumeration.
  while (udev_device* event = udev_monitor_receive_device(monitor_)) udev_device_unref(event);
  // With ignoreMonitorEvents_ set, events are still read, so the socket stops signalling, but
  // nothing is rescanned.
  if (!ignoreMonitorEvents_) Rescan();
}

std::vector<PresentHidDevice> HidapiDeviceController::Enumerate(std::uint16_t vendorId,
                                                                std::uint16_t productId) const {
  std::vector<PresentHidDevice> present;
  hid_device_info* all = hid_enumerate(vendorId, productId);
  for (const hid_device_info* d = all; d != nullptr; d = d->next) {
    if (d->path == nullptr) continue;
    PresentHidDevice device{{d->path, d->vendor_id, d->product_id}, {}};
    // hidapi lists a node once per top-level collection.
    const bool listed = std::any_of(present.begin(), present.end(),
                                    [&](const auto& p) { return p.info.path == device.info.path; });
    if (listed) continue;
    // Without libudev, instance stays empty and devices are matched by path alone.
    if (udev_ != nullptr) {
      device.instance = SysfsPath(udev_, device.info.path);
      if (device.instance.empty()) continue;  // removed while being listed
    }
    present.push_back(std::move(device));
  }
  hid_free_enumeration(all);
  return present;
}

std::string HidapiDeviceController::SerialNumber(const HidDeviceInfo& device) {
  std::string serial;
  hid_device_info* all = hid_enumerate(device.vendorId, device.productId);
  for (const hid_device_info* d = all; d != nullptr; d = d->next) {
    if (d->path == nullptr || device.path != d->path || d->serial_number == nullptr) continue;
    // The first entry for this path that has a serial wins; the wide string goes through QString
    // to become UTF-8.
    serial = QString::fromWCharArray(d->serial_number).toStdString();
    break;
  }
  hid_free_enumeration(all);
  return serial;
}

std::vector<HidDeviceInfo> HidapiDeviceController::PresentDevices(std::uint16_t vendorId,
                                                                  std::uint16_t productId) {
  std::vector<HidDeviceInfo> infos;
  for (PresentHidDevice& device : Enumerate(vendorId, productId)) {
    // The instance is dropped because callers here need only the info.
    infos.push_back(std::move(device.info));
  }
  return infos;
}

std::unique_ptr<HidDevice> HidapiDeviceController::OpenDevice(const HidDeviceInfo& info,
                                                              QString& error) {
  hid_device* handle = hid_open_path(info.path.c_str());
  if (handle == nullptr) {
    error = HidOpenErrorText(info, OpenErrorNumber(info.path), CurrentAdapterRule());
    return nullptr;
  }
  return std::make_unique<HidapiDevice>(info, handle);
}

}  // namespace quorvel
