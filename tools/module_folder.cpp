// The tool's module directory (see module_folder.h).
#include "module_folder.h"

#include <filesystem>
#include <system_error>

#include "frontend/module_directory.h"
#include "platform/platform.h"
#include "platform/program_folder.h"

namespace kestrel2_tool {
namespace {

std::string driverFileName() {
    return std::string("kestrel2_ecom") + ZK_CORE::platform::kLibrarySuffix;
}

}  // namespace

std::string installedModuleFolder() {
#ifdef KESTREL2_INSTALLED_MODULE_DIR
    std::error_code ignored;
    const std::filesystem::path here = ZK_CORE::platform::programFolder();
    if (std::filesystem::exists(here / "kestrel2.out", ignored)) return {};
    const std::filesystem::path folder = (here / KESTREL2_INSTALLED_MODULE_DIR).lexically_normal();
    if (std::filesystem::exists(folder / driverFileName(), ignored)) return folder.string();
#endif
    return {};
}

void useInstalledModuleFolder() {
    const std::string folder = installedModuleFolder();
    if (folder.empty()) return;
    const std::string driver = (std::filesystem::path(folder) / driverFileName()).string();
    ZK_CORE::DTC::takeModuleFileName(driver.c_str());
}

}  // namespace kestrel2_tool
