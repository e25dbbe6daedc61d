/*
 * Reads the plugin slot under its mutex and returns a copy.
 */
#include "vexa_android/vexa_android.h"

namespace vexa3d {

std::optional<PluginHandle> VexaAndroid::plugin_handle() const {
  std::lock_guard<std::mutex> lock(mu_);
  return plugin_;
}

}  // namespace vexa3d
