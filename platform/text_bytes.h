#pragma once
// File names here are bytes, and not every name is valid UTF-8. Such a text shows with
// replacement characters, which would give other bytes back; so a control keeps the
// bytes it was given beside the text it shows (an edit or a combo box as a property,
// a combo box entry as item data) and hands them back for as long as the text shown is
// unchanged. Of a text the user edits, what is left as it was keeps its bytes and
// only the edited part is read as shown.
//
// Usage:  edit->setText(ToQString(bytes));  KeepBytes(edit, bytes);
//         std::string back = BytesOf(edit->text(), KeptBytes(edit));

#include <QVariant>

#include <string>
#include <string_view>

class QObject;

// The item data role of the bytes kept with a combo box entry.
constexpr int kItemBytesRole = 0x0100 + 7;  // Qt::UserRole + 7

// Null when the bytes convert to a QString and back unchanged: nothing to keep.
QVariant BytesToKeep(std::string_view bytes);
// The bytes a text stands for: the first of `kept` and `also` whose text `shown`
// still is; else the first of them given, with what was edited read as shown; else
// the text's own.
std::string BytesOf(const QString& shown, const QVariant& kept, const QVariant& also = {});

void KeepBytes(QObject* control, std::string_view bytes);
QVariant KeptBytes(const QObject* control);
