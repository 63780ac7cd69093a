#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

bool TSharedLibrary::Open(const std::string& soname, std::string& error) {
  soname_ = soname;
  // Its symbols stay its own: nothing else in the program is bound to them.
  handle_ = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error = soname + " cannot be loaded: " + (why != nullptr ? why : "unknown reason");
  }
  return handle_ != nullptr;
}

void* TSharedLibrary::Symbol(const char* name, std::string& error) {
  void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  if (symbol == nullptr) error = soname_ + " has no " + name + " (another version?)";
  return symbol;
}

}  // namespace platform
