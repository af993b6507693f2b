#pragma once

// The desktop's file dialog driven as a user drives it.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <chrono>

namespace ptest {

// The file dialog open now, if any.
inline QFileDialog* openFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Types the path into the open dialog and presses Return.
inline void chooseInDialog(const QString& path)
{
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The dialog clears its name field once it has read its folder: typed again until it stays.
    ASSERT_TRUE(waitUntil([&] {
        if (name->text() != path) {
            name->clear();
            QTest::keyClicks(name, path);
        }
        spin(std::chrono::milliseconds(20));
        return name->text() == path;
    }));
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace ptest
