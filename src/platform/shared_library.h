#pragma once
// A shared library opened while the program runs, so that a program that
// never uses it does not load it, nor what it brings along.

#include <string>

namespace platform {

class TSharedLibrary {
 public:
  // Opens the library installed as soname; false, with error set to a line
  // for the user, when it is not there.
  bool Open(const std::string& soname, std::string& error);

  // Looks name up into function; false, with error set, when the library
  // has no such function (another version than the one built against).
  template <typename Function>
  bool Find(const char* name, Function& function, std::string& error) {
    void* symbol = Symbol(name, error);
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
  }

 private:
  void* Symbol(const char* name, std::string& error);

  // Never closed: threads and exit handlers of the library may outlive any
  // owner of this object.
  void* handle_ = nullptr;
  std::string soname_;
};

}  // namespace platform
