#pragma once
// Driving a modal dialog from inside its own loop, by the controls' ids (each widget's
// objectName is its id). Whatever the test body leaves open is cancelled, so a failed
// check can never leave a dialog waiting for a person.

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "platform/win_types.h"

namespace quillox::testing {

inline QWidget* Item(QWidget* dialog, int id) {
  return dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

inline void TypeAndEnter(QWidget* dialog, int editId, const QString& text) {
  auto* box = qobject_cast<QLineEdit*>(Item(dialog, editId));
  QVERIFY(box);
  box->setFocus();
  box->clear();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

// Runs dialog.DoModal() with `body` acting on the dialog's window once it is up;
// the Cancel button ends whatever body leaves open.
template <typename Dialog>
INT_PTR DriveModal(Dialog& dialog, const std::function<void(QWidget*)>& body) {
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    QVERIFY(d);
    struct Closer {
      QWidget* d;
      ~Closer() {
        if (d->isVisible()) QTest::mouseClick(Item(d, IDCANCEL), Qt::LeftButton);
      }
    } closer{d};
    body(d);
  });
  return dialog.DoModal();
}

}  // namespace quillox::testing
