#pragma once
// Runs a step on every turn of whichever event loop is running, nested ones (a modal
// dialog's, a menu's, a message box's) included, until the step returns true; so a
// test can answer a window that blocks the call it made.

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace quillox::testing {

class Poller {
 public:
  explicit Poller(std::function<bool()> step) : step_(std::move(step)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (step_()) timer_.stop();
    });
    timer_.start(0);
  }
  bool Done() const { return !timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<bool()> step_;
};

}  // namespace quillox::testing
