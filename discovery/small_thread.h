#pragma once
// A thread of a run's with a stack of 256 KiB. Its code keeps no deep frames (the
// walk keeps its levels on a stack of its own, the converter has no recursion), and
// every thread's stack is address space that a run under `ulimit -v` may not have:
// the default is 8 MiB, and eight of them passed a limit of 64,000 KiB. Joined when
// the object goes.

#include <functional>
#include <pthread.h>

namespace quillox {

class SmallThread {
 public:
  // Throws std::system_error when no thread starts.
  explicit SmallThread(std::function<void()> body);
  ~SmallThread();
  SmallThread(const SmallThread&) = delete;
  SmallThread& operator=(const SmallThread&) = delete;

 private:
  static void* Run(void* self);

  std::function<void()> body_;
  pthread_t thread_;
};

}  // namespace quillox
