/*
 * Puts together the message for a port that could not be used. Both forms start with the same name
 * and device; one adds the port's stored error text, the other a Slovak phrase picked from its
 * error code.
 */
#include "frame/port_failure.h"

#include <cerrno>

#include "link/serial_port.h"

namespace {

std::string PortName(uint8_t port) {
  return "COM" + std::to_string(port) + " (" + PortDevice(port) + "): ";
}

}  // namespace

std::string PortFailure(uint8_t port) {
  std::string reason = PortError(port);
  if (reason.empty()) reason = "cannot be opened";
  return PortName(port) + reason;
}

std::string PortFailureOnScreen(uint8_t port) {
  return PortName(port) + PortReasonOnScreen(PortErrorCode(port));
}

std::string PortReasonOnScreen(int code) {
  switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "zariadenie neexistuje";
    case EACCES:
    case EPERM:
      return "nemate pristup k zariadeniu";
    case EBUSY:
      return "zariadenie pouziva iny program";
    case ENOTTY:
    case EINVAL:
    case EISDIR:
      return "nie je to seriove zariadenie";
    // Codes without a phrase of their own, 0 included, land here, so the text never stops after
    // the colon.
    default:
      return "zariadenie nemozno otvorit";
  }
}
