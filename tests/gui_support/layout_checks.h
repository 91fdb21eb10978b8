#pragma once
// What a person sees of a dialog's layout, whatever the figures behind it: no two
// visible controls overlap (group boxes, which frame others, aside), every one lies
// inside the dialog, and each one's text fits in it. Returns one line per fault.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace quillox::testing {

inline QString Describe(const QWidget* w) {
  return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                         QString::number(w->geometry().width()));
}

// The room a control's text needs beside what the control draws around it.
inline bool TextFits(const QWidget* w) {
  const QFontMetrics fm(w->font());
  const auto advance = [&](QString text) { return fm.horizontalAdvance(text.remove(QLatin1Char('&'))); };
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return true;
    const QRect room = label->contentsRect();
    if (!label->wordWrap()) return advance(label->text()) <= room.width();
    const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::TextShowMnemonic,
                                         label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
    const QStyle* style = box->style();
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) + advance(box->text()) <=
           box->width();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    if (button->text().isEmpty()) return true;
    return 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
               advance(button->text()) <=
           button->width();
  }
  return true;  // edits, lists and combo boxes scroll their texts
}

inline QStringList LayoutFaults(const QWidget* dialog) {
  QList<const QWidget*> shown;
  for (const QObject* o : dialog->children())
    if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow() && w->isVisible()) shown << w;
  QStringList faults;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QWidget* a = shown[i];
    if (!dialog->rect().contains(a->geometry())) faults << Describe(a) + QStringLiteral(" sticks out of the dialog");
    if (!TextFits(a)) faults << Describe(a) + QStringLiteral(" is too narrow for its text");
    if (qobject_cast<const QGroupBox*>(a)) continue;
    for (qsizetype j = i + 1; j < shown.size(); ++j) {
      const QWidget* b = shown[j];
      if (!qobject_cast<const QGroupBox*>(b) && a->geometry().intersects(b->geometry()))
        faults << Describe(a) + QStringLiteral(" overlaps ") + Describe(b);
    }
  }
  return faults;
}

}  // namespace quillox::testing
