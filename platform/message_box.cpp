#include "platform/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "platform/dialog.h"
#include "platform/interaction.h"
#include "platform/placement.h"
#include "platform/wnd.h"

namespace {

// Room left on the screen for the title bar a window manager adds, before any window
// of the program has shown what it is.
constexpr int kTitleBarAllowance = 48;

QStyle::StandardPixmap IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION: return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_CustomBase;
  }
}

QPushButton* AddButton(QDialog* box, QHBoxLayout* row, const QString& text, int id) {
  auto* b = new QPushButton(text, box);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, box, [box, id] { box->done(id); });
  row->addWidget(b);
  return b;
}

}  // namespace

int RunMessageBox(const MessageBoxRequest& r) {
  QWidget* owner = r.owner ? r.owner->window() : nullptr;
  QDialog box(owner);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(ToQString(r.caption));
  // The dialogs' font, not the desktop's larger one, so that a box reads like the
  // window it speaks for.
  box.setFont(DialogFont("MS Sans Serif", 8));
  // "System-modal" has no meaning here; the nearest is a box that blocks the whole
  // program and stays above its windows.
  box.setWindowModality(Qt::ApplicationModal);
  if (r.type & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint);

  QScreen* screen = owner && owner->isVisible() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);

  auto* grid = new QGridLayout(&box);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  const QStyle::StandardPixmap kind = IconOf(r.type);
  if (kind != QStyle::SP_CustomBase) {
    auto* icon = new QLabel(&box);
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(kind, nullptr, &box).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    grid->addWidget(icon, 0, 0);
  }

  auto* text = new QLabel(ToQString(r.text));
  text->setObjectName(QStringLiteral("text"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setFont(box.font());
  const QFontMetrics fm(box.font());
  int natural = 0;
  for (const QString& line : text->text().split(QLatin1Char('\n'))) natural = std::max(natural, fm.horizontalAdvance(line));
  const int widest = std::max(fm.averageCharWidth() * 30, std::min(fm.averageCharWidth() * 80, area.width() * 2 / 3));
  const int width = std::min(natural + 2, widest);
  const int height = text->heightForWidth(width);
  text->setFixedSize(width, height);
  // Its size is settled here; the layout must not ask it again for another width.
  QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fixed.setHeightForWidth(false);
  text->setSizePolicy(fixed);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const bool yesNo = (r.type & MB_TYPEMASK) == MB_YESNO;
  QPushButton* first = yesNo ? AddButton(&box, buttons, QObject::tr("&Yes"), IDYES)
                             : AddButton(&box, buttons, QObject::tr("OK"), IDOK);
  if (yesNo) AddButton(&box, buttons, QObject::tr("&No"), IDNO);
  first->setDefault(true);
  buttons->addStretch();

  // What the box needs beside its text; a text taller than the screen leaves for it
  // scrolls inside.
  const QStyle* style = box.style();
  const int chrome = style->pixelMetric(QStyle::PM_LayoutTopMargin) + style->pixelMetric(QStyle::PM_LayoutBottomMargin) +
                     style->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + first->sizeHint().height();
  const int room = area.height() - kTitleBarAllowance - chrome;
  if (height <= room) {
    grid->addWidget(text, 0, 1);
  } else {
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(text);
    scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), std::max(fm.height() * 3, room));
    grid->addWidget(scroll, 0, 1);
  }
  grid->addLayout(buttons, 1, 0, 1, 2);
  grid->activate();
  box.setFixedSize(box.sizeHint());
  first->setFocus();
  PlaceTopLevel(&box, owner);
  const int answer = box.exec();
  if (!yesNo) return IDOK;
  return answer == IDYES ? IDYES : IDNO;
}
