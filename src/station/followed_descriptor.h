#pragma once
// A descriptor that a front end's wait follows while the station core
// changes it from pass to pass (the line's only until an answer has begun,
// the feed's as its connection comes and goes): the wait stops watching the
// one before and watches the new one, and never watches one twice.

#include <functional>

class TFollowedDescriptor {
 public:
  using Change = std::function<void(int fd)>;

  // watch and unwatch are the front end's wait's; neither is called with -1.
  TFollowedDescriptor(Change watch, Change unwatch);

  // From now on the wait watches fd (-1: none) instead of the one before.
  void Follow(int fd);
  int Descriptor() const { return fd_; }

 private:
  Change watch_;
  Change unwatch_;
  int fd_ = -1;
};
