/*
 * Moves a wait between descriptors through two callbacks, dropping the old one before adding the
 * new.
 */
#include "station/followed_descriptor.h"

#include <utility>

TFollowedDescriptor::TFollowedDescriptor(Change watch, Change unwatch)
    : watch_(std::move(watch)), unwatch_(std::move(unwatch)) {}

void TFollowedDescriptor::Follow(int fd) {
  if (fd == fd_) return;
  if (fd_ >= 0) unwatch_(fd_);
  if (fd >= 0) watch_(fd);
  fd_ = fd;
}
