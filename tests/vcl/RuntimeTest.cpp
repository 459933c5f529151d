// The runtime of a process started with Qt's own command-line options: the
// program has none, and Qt must not take these as its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <cstdlib>

#include "vcl/Forms.h"

namespace {

TEST(Runtime, QtIsGivenTheProgramsNameAlone) {
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{"runtime-under-test"});
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen") << "-platform minimal";
    EXPECT_NE(QApplication::style()->name().toLower(), "windows") << "-style windows";
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << "-reverse";
}

TEST(Runtime, TheFirstWindowKeepsItsOwnCaption) {
    QWidget window;
    window.setWindowTitle("Velmora Ostrevin ");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Velmora Ostrevin ") << "-qwindowtitle Other";
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // What a user might type after the program's name.
    char name[] = "runtime-under-test";
    char* args[] = {name,     const_cast<char*>("-qwindowtitle"), const_cast<char*>("Other"),
                    const_cast<char*>("-style"), const_cast<char*>("windows"), const_cast<char*>("-platform"),
                    const_cast<char*>("minimal"), const_cast<char*>("-reverse"), nullptr};
    int count = 8;
    vcl::Runtime runtime(count, args);
    return RUN_ALL_TESTS();
}
