// How the bring-up code of the front end tells the process's bring-up observer (if any) that a
// step starts, moves bytes and ends. Without an observer these do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/bringup_observer.h"

namespace ZK_CORE::DTC {

void reportStepStarted(BringupStep step, const std::string& detail);
void reportStepEnded(BringupStep step, bool ok, const std::string& detail);
void reportStepProgress(BringupStep step, uint64_t done, uint64_t total);

}  // namespace ZK_CORE::DTC
