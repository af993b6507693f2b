#pragma once

// The platform's file dialog driven as a user drives it: found on screen, a path typed into its
// name field and Return.

#include "TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace filedialogtest {

// The file dialog open now, if any.
inline QFileDialog* openFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

inline void chooseInDialog(const QString& path)
{
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The dialog clears its name field once it has read its folder: typed again until it stays.
    ASSERT_TRUE(ptest::waitUntil([&] {
        if (name->text() != path) {
            name->clear();
            QTest::keyClicks(name, path);
        }
        ptest::spin(std::chrono::milliseconds(20));
        return name->text() == path;
    }));
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace filedialogtest
