#include "platform/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

QMargins FrameOf(const QWidget* w) {
  const QRect frame = w->frameGeometry();
  const QRect client = w->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

// The frame a window of this program is given, as far as one is known yet.
QMargins EstimatedFrame(const QWidget* window) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == window || !w->isVisible()) continue;
    const QMargins m = FrameOf(w);
    if (!m.isNull()) return m;
  }
  return {};
}

// One axis: centred on `centre`, then shifted into [low, high) when it fits, else to low.
int Fit(int centre, int size, int low, int high) {
  const int start = centre - size / 2;
  if (size > high - low) return low;
  return std::clamp(start, low, high - size);
}

void Place(QWidget* window, QWidget* owner, const QMargins& frame) {
  QScreen* screen = owner && owner->isVisible() ? owner->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
  const QSize outer = window->size().grownBy(frame);
  const int left = Fit(centre.x(), outer.width(), area.left(), area.right() + 1);
  const int top = Fit(centre.y(), outer.height(), area.top(), area.bottom() + 1);
  // The geometry of a top-level window is its client area, inside the frame.
  window->setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), window->size()));
}

// Places the window again once its real frame is reported, if that differs from
// the estimate; then it goes. A window manager reports the frame some time after the
// window is mapped, often with no event to say so (the window itself has not moved),
// so once the window shows the frame is looked at on a short timer until it is known.
class FrameWatch : public QObject {
 public:
  FrameWatch(QWidget* window, QWidget* owner, const QMargins& estimate)
      : QObject(window), window_(window), owner_(owner), estimate_(estimate), size_(window->size()) {
    window->installEventFilter(this);
    timer_.setInterval(kLookEveryMs);
    connect(&timer_, &QTimer::timeout, this, &FrameWatch::Look);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Move && e->type() != QEvent::Show) return false;
    if (window_->isVisible()) Look();
    return false;
  }

 private:
  // Without a window manager no frame ever comes; the watch gives up after a second.
  static constexpr int kLookEveryMs = 10;
  static constexpr int kLooks = 100;

  void Look() {
    const QMargins real = FrameOf(window_);
    if (real.isNull() && ++looks_ < kLooks) {
      if (!timer_.isActive()) timer_.start();
      return;
    }
    timer_.stop();
    window_->removeEventFilter(this);
    deleteLater();
    // A box that lays itself out as it shows has changed its size since.
    if (!real.isNull() && (real != estimate_ || window_->size() != size_)) Place(window_, owner_, real);
  }

  QWidget* window_;
  QPointer<QWidget> owner_;
  QMargins estimate_;
  QSize size_;
  QTimer timer_;
  int looks_ = 0;
};

}  // namespace

void PlaceTopLevel(QWidget* window, QWidget* owner) {
  if (!window) return;
  if (owner) owner = owner->window();
  const QMargins estimate = EstimatedFrame(window);
  Place(window, owner, estimate);
  new FrameWatch(window, owner, estimate);
}
