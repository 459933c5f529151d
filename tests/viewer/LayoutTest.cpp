// The layout that follows the window's size, on the real window.
#include "tests/support/PaintCounter.h"
#include "tests/viewer/ViewerFixture.h"

using namespace vcl;

namespace {

struct Place {
    const char* name;
    int left, top;
};

TControl* Find(const char* name) {
    auto* c = dynamic_cast<TControl*>(Form1->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST_F(ViewerTest, TheLayoutCentresThePiecesInTheBackgroundForEverySize) {
    struct Size {
        int w, h;
        int mainW, mainH;
        std::vector<Place> places;
    };
    const std::vector<Size> sizes = {
        {1283, 988, 1274, 952,
         {{"control", 287, 162}, {"start", 312, 224}, {"b_korean", 613, 610}, {"b_english", 780, 610},
          {"ShowPanel", 287, 162}, {"SelectImage", 312, 230}, {"SelectImage_eng", 312, 230},
          {"title", 683, 618}, {"manImage", 656, 669}, {"womanImage", 808, 669},
          {"childbabyImage", 656, 697}, {"childbabyImage1", 808, 697}, {"title_eng", 696, 623},
          {"manImage_eng", 744, 666}, {"womanImage_eng", 850, 666}, {"childbabyImage_eng", 744, 685},
          {"childbabyImage1_eng", 850, 685}, {"back", 479, 813}, {"close", 689, 813}}},
        {600, 500, 591, 464,
         {{"control", -54, -82}, {"start", -29, -20}, {"b_korean", 272, 366}, {"b_english", 439, 366},
          {"ShowPanel", -54, -82}, {"SelectImage", -29, -13}, {"SelectImage_eng", -29, -13},
          {"title", 342, 374}, {"manImage", 315, 425}, {"womanImage", 467, 425},
          {"childbabyImage", 315, 453}, {"childbabyImage1", 467, 453}, {"title_eng", 355, 379},
          {"manImage_eng", 403, 422}, {"womanImage_eng", 509, 422}, {"childbabyImage_eng", 403, 441},
          {"childbabyImage1_eng", 509, 441}, {"back", 138, 569}, {"close", 348, 569}}},
        // A background of its designed size puts the anchor, panel, zones and
        // buttons at their designed places; the pictures centre on their own.
        {1282, 994, 1273, 958,
         {{"control", 286, 165}, {"ShowPanel", 286, 165}, {"b_korean", 612, 613}, {"title_eng", 695, 626},
          {"back", 478, 816}, {"close", 688, 816}, {"start", 311, 227}, {"SelectImage", 311, 233},
          {"SelectImage_eng", 311, 233}}},
        // The English menu takes the Korean menu's place, odd heights too.
        {1283, 989, 1274, 953, {{"control", 287, 162}, {"SelectImage", 312, 231}, {"SelectImage_eng", 312, 231}}},
        {1920, 1200, 1911, 1164, {{"control", 605, 268}, {"start", 630, 330}}},
        {1400, 1050, 1391, 1014, {{"ShowPanel", 345, 193}, {"start", 370, 255}}},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Resize(s.w, s.h);
        EXPECT_EQ(Form1->MainImage->Width(), s.mainW);
        EXPECT_EQ(Form1->MainImage->Height(), s.mainH);
        EXPECT_EQ(Form1->MainImage->Left(), 0);
        EXPECT_EQ(Form1->MainImage->Top(), 0);
        for (const Place& p : s.places) {
            TControl* c = Find(p.name);
            if (!c) continue;
            EXPECT_EQ(c->Left(), p.left) << p.name;
            EXPECT_EQ(c->Top(), p.top) << p.name;
        }
        // The movie box and the player never move, and no size but the
        // background's changes.
        EXPECT_EQ(Form1->ShockwaveFlash1->Left(), 992);
        EXPECT_EQ(Form1->ShockwaveFlash1->Top(), 176);
        EXPECT_EQ(Form1->ShockwaveFlash1->Width(), 193);
        EXPECT_EQ(Form1->MediaPlayer1->Left(), 224);
        EXPECT_EQ(Form1->MediaPlayer1->Top(), 880);
        EXPECT_EQ(Form1->ShowPanel->Width(), 700);
        EXPECT_EQ(Form1->ShowPanel->Height(), 628);
        EXPECT_EQ(Form1->start->Width(), 650);
        EXPECT_EQ(Form1->start->Height(), 504);
        EXPECT_EQ(Form1->SelectImage_eng->Height(), 484);
        EXPECT_EQ(Form1->back->Width(), 100);
    }
}

TEST_F(ViewerTest, TheScrollBarsFollowTheControlsThatReachBeyondTheWindow) {
    // The movie box ends at 1185 and the buttons at 597: a small window
    // scrolls both ways, a large one not at all.
    Resize(600, 500);
    EXPECT_TRUE(Form1->HorzScrollBarVisible());
    EXPECT_TRUE(Form1->VertScrollBarVisible());
    Resize(1400, 1050);
    EXPECT_FALSE(Form1->HorzScrollBarVisible());
    EXPECT_FALSE(Form1->VertScrollBarVisible());
}

TEST_F(ViewerTest, ALayoutRunForAnUnchangedSizeRedrawsNothing) {
    PaintCounter counter;
    QApplication::processEvents();
    Form1->Window()->installEventFilter(&counter);
    Form1->FormResize(Form1);
    QApplication::processEvents();
    Form1->Window()->removeEventFilter(&counter);
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(ViewerTest, TheZonesLieOverTheirLabelsOnceLaidOut) {
    // Each zone lands 3 pixels right of its designed place within its picture.
    EXPECT_EQ(Form1->b_korean->Left() - Form1->start->Left(), 298 + 3);
    EXPECT_EQ(Form1->b_korean->Top() - Form1->start->Top(), 381 + 5);
    EXPECT_EQ(Form1->title->Left() - Form1->SelectImage->Left(), 368 + 3);
    const int korean = Form1->manImage->Top() - Form1->SelectImage->Top() - 437;
    const int english = Form1->manImage_eng->Top() - Form1->SelectImage_eng->Top() - 437;
    EXPECT_TRUE(korean == 1 || korean == 2) << korean;
    EXPECT_TRUE(english == -1 || english == -2) << english;
}

}  // namespace
