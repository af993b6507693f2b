#pragma once

// Driving a page in our web view as a user would: scripts only read it, clicks and keys are
// real input events.

#include "TestSupport.h"

#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVariant>

namespace webtest {

inline QVariant evaluate(WebView& web, const QString& script)
{
    QVariant answer;
    bool done = false;
    web.evaluateJavaScript(script, [&](const QVariant& value) {
        answer = value;
        done = true;
    });
    ptest::waitUntil([&] { return done; });
    return answer;
}

// A real click on the page's element with that id.
inline void clickElement(WebView& web, const QString& id)
{
    ASSERT_TRUE(ptest::waitUntil([&] { return web.engineView()->focusProxy() != nullptr; }));
    const QVariantList box =
        evaluate(web, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                     "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                          .arg(id))
            .toList();
    ASSERT_EQ(box.size(), 2) << id.toStdString();
    QTest::mouseClick(web.engineView()->focusProxy(), Qt::LeftButton, {},
                      QPoint(int(box[0].toDouble()), int(box[1].toDouble())));
}

} // namespace webtest
