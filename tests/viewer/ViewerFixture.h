// The real main window, built from the linked designed window, over a media
// service that the test steers; clicks go through real mouse events.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include "main/Main.h"
#include "tests/support/FakeMediaService.h"
#include "tests/support/Mouse.h"

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TMediaPlayer::SetMediaService(&service);
        Application->SetErrorBoxPresenter(
            [this](const std::string& caption, const std::string& text) { boxes.push_back({caption, text}); });
        Application->CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
        Form1->Window()->setWindowState(Qt::WindowNoState);
        Form1->Show();
        Form1->Window()->showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Window()));
        Resize(1283, 988);
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        Application->SetErrorBoxPresenter(nullptr);
        TMediaPlayer::SetMediaService(nullptr);
    }

    void Resize(int w, int h) {
        Form1->SetBounds(0, 0, w, h);
        // The layout runs when the window reports its new size.
        (void)QTest::qWaitFor([&] { return Form1->MainImage->Width() == w - 9 && Form1->MainImage->Height() == h - 36; },
                        2000);
        ASSERT_EQ(Form1->Width(), w);
        ASSERT_EQ(Form1->Height(), h);
    }
    static QPoint Centre(const TControl* c) {
        return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2};
    }
    void Click(const TControl* c) { mouse::Click(Form1->Window(), Centre(c)); }
    void DoubleClick(const TControl* c) { mouse::DoubleClick(Form1->Window(), Centre(c)); }
    // Lets the end-of-clip watch run once more: waits for the next tick that
    // asks the open device for its position, or for one timer period.
    void Tick() {
        FakeMediaService::State* s = service.Last();
        if (Form1->clipMode != 0 && s && s->open) {
            const int before = s->positionQueries;
            (void)QTest::qWaitFor([&] { return s->positionQueries > before; }, 1000);
        } else {
            QTest::qWait(130);
        }
    }
    std::string Media(const char* name) const { return Form1->mediaDir + name; }

    FakeMediaService service;
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;
};
