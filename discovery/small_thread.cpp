/*
 * Starts a pthread on the given body in the constructor and waits for its end in the destructor.
 */
#include "discovery/small_thread.h"

#include <cstddef>
#include <system_error>
#include <utility>

namespace quillox {

namespace {

constexpr std::size_t kStack = std::size_t{256} << 10;

}  // namespace

SmallThread::SmallThread(std::function<void()> body) : body_(std::move(body)) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStack);
  const int error = pthread_create(&thread_, &attributes, &SmallThread::Run, this);
  pthread_attr_destroy(&attributes);
  // Throwing from the constructor keeps the destructor from running, so a thread that never
  // started is not joined.
  if (error != 0) throw std::system_error(error, std::generic_category());
}

SmallThread::~SmallThread() { pthread_join(thread_, nullptr); }

void* SmallThread::Run(void* self) {
  static_cast<SmallThread*>(self)->body_();
  return nullptr;
}

}  // namespace quillox
