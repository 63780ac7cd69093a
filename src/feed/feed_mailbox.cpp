#include "feed/feed_mailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

TFeedMailbox::TFeedMailbox()
    : ToClient(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      ToLoop(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TFeedMailbox::~TFeedMailbox() {
  if (ToClient >= 0) close(ToClient);
  if (ToLoop >= 0) close(ToLoop);
}

void TFeedMailbox::Wake(int fd) {
  const uint64_t one = 1;
  // A counter that is already non-zero wakes the waiter all the same.
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

void TFeedMailbox::Drain(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}
