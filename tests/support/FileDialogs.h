#pragma once

// Finds the file dialog on screen and answers it the way a user does: a file name typed into
// its name field, then Return. Header-only, for the test programs that link Qt Widgets.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace ptest {

inline QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// False when no dialog shows or it has no name field.
inline bool typeIntoFileDialog(const QString& fileName)
{
    QFileDialog* dialog = shownFileDialog();
    auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (name == nullptr)
        return false;
    name->selectAll();
    QTest::keyClicks(name, fileName);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

} // namespace ptest
