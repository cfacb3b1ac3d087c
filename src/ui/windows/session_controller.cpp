#include "ui/windows/session_controller.h"

#include <utility>

#include "link/commands.h"

namespace quorvel {

SessionController::SessionController(DeviceOperations::Pause pause, AdapterLocker locker,
                                     QObject* parent)
    : QObject(parent), session_(std::move(pause), kAnswerTimeoutMs, std::move(locker)) {}

}  // namespace quorvel
