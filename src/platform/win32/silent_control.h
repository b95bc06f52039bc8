// A multimedia control that plays nothing: stands in for the MCI control
// in a build that does not have it yet, so that the game runs, in silence.
#pragma once

#include <string>

#include "platform/host.h"

namespace zubit {

class SilentControl : public MMControl {
 public:
  void SetVisible(bool) override {}
  void SetProperty52(bool) override {}
  void SetNotify(bool) override {}
  void SetWait(bool) override {}
  void SetShareable(bool) override {}
  void SetDeviceType(const std::string&) override {}
  void SetFileName(const std::string&) override {}
  void SetCommand(const std::string&) override {}
};

}  // namespace zubit
