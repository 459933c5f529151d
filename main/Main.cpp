/*
 * Drives the window through three screens: the start screen with the language choice, a clip on
 * ShowPanel, and the menu of the chosen language. A language click plays the opening clip,
 * Timer1Timer swaps the finished clip for the menu, and a category click hides the menu and plays
 * the next clip. clipMode tells the handlers whether a clip is being watched, and isKorean picks
 * the menu and the clip files. The constructor sets up the start screen, which backClick can
 * return to.
 */
#include "main/Main.h"

using namespace vcl;

// Null until the window exists. FormResize reads the window's size through this pointer, so it
// must be set before the first resize arrives.
TForm1* Form1 = nullptr;

const TPublished& TForm1::Published() const {
    // Built once, on the first call, and shared by every instance, which works because the entries
    // are member pointers and not addresses inside one object. The strings are the names used for
    // binding, so renaming a member here must not change its string.
    static const TPublished table = TPublished()
        .Field("MediaPlayer1", &TForm1::MediaPlayer1)
        .Field("ShowPanel", &TForm1::ShowPanel)
        .Field("Timer1", &TForm1::Timer1)
        .Field("MainImage", &TForm1::MainImage)
        .Field("SelectImage", &TForm1::SelectImage)
        .Field("womanImage", &TForm1::womanImage)
        .Field("manImage", &TForm1::manImage)
        .Field("childbabyImage", &TForm1::childbabyImage)
        .Field("title", &TForm1::title)
        .Field("Save", &TForm1::Save)
        .Field("childbabyImage1", &TForm1::childbabyImage1)
        .Field("control", &TForm1::control)
        .Field("start", &TForm1::start)
        .Field("b_korean", &TForm1::b_korean)
        .Field("b_english", &TForm1::b_english)
        .Field("back", &TForm1::back)
        .Field("close", &TForm1::close)
        .Field("SelectImage_eng", &TForm1::SelectImage_eng)
        .Field("title_eng", &TForm1::title_eng)
        .Field("manImage_eng", &TForm1::manImage_eng)
        .Field("womanImage_eng", &TForm1::womanImage_eng)
        .Field("childbabyImage_eng", &TForm1::childbabyImage_eng)
        .Field("childbabyImage1_eng", &TForm1::childbabyImage1_eng)
        .Field("ShockwaveFlash1", &TForm1::ShockwaveFlash1)
        .Method("Timer1Timer", &TForm1::Timer1Timer)
        .Method("womanImageClick", &TForm1::womanImageClick)
        .Method("manImageClick", &TForm1::manImageClick)
        .Method("childbabyImageClick", &TForm1::childbabyImageClick)
        .Method("backClick", &TForm1::backClick)
        .Method("titleClick", &TForm1::titleClick)
        .Method("FormResize", &TForm1::FormResize)
        .Method("closeClick", &TForm1::closeClick)
        .Method("b_koreanClick", &TForm1::b_koreanClick)
        .Method("b_englishClick", &TForm1::b_englishClick);
    return table;
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    // The component pointers start out null and are dereferenced from here on, so this call has to
    // come first. In this constructor's body virtual calls already reach TForm1's own Published.
    InitInheritedComponent();
    mediaDir = "";
    clipMode = 0;
    isKorean = true;
    // These three images make up the start screen. An image added to it also has to be hidden in
    // both language handlers and shown again in backClick.
    start->SetVisible(true);
    b_korean->SetVisible(true);
    b_english->SetVisible(true);
    back->SetEnabled(false);
    MainImage->SetVisible(true);
    SelectImage->SetVisible(false);
    title->SetVisible(false);
    womanImage->SetVisible(false);
    manImage->SetVisible(false);
    childbabyImage->SetVisible(false);
    childbabyImage1->SetVisible(false);
    SelectImage_eng->SetVisible(false);
    title_eng->SetVisible(false);
    womanImage_eng->SetVisible(false);
    manImage_eng->SetVisible(false);
    childbabyImage_eng->SetVisible(false);
    childbabyImage1_eng->SetVisible(false);
    ShowPanel->SetVisible(false);
    MediaPlayer1->SetVisible(false);
    mediaDir = ExtractFileDir(ExecutablePath());
    const std::string moviePath = mediaDir + "/main.swf";
    ShockwaveFlash1->SetMovie(ToWide(moviePath));
}

TForm1::~TForm1() {
    mediaDir.clear();
}

// The clip start: every clip opens its file anew; the open closes whatever
// clip was open before.
void TForm1::StartClip(const char* clipName) {
    // The name is set before Open, which works on the current name. mediaDir is joined without a
    // separator, so clipName must begin with a slash: "/opt/viewer" and "/man.avi" give
    // "/opt/viewer/man.avi".
    MediaPlayer1->SetFileName(mediaDir + clipName);
    MediaPlayer1->Open();
    MediaPlayer1->Play();
}

// Touches only the six images of the language given and leaves the other set as it is, so a caller
// hiding a menu must pass the language that is on screen.
void TForm1::ShowMenu(bool korean, bool visible) {
    if (korean) {
        SelectImage->SetVisible(visible);
        title->SetVisible(visible);
        womanImage->SetVisible(visible);
        manImage->SetVisible(visible);
        childbabyImage->SetVisible(visible);
        childbabyImage1->SetVisible(visible);
    } else {
        SelectImage_eng->SetVisible(visible);
        title_eng->SetVisible(visible);
        womanImage_eng->SetVisible(visible);
        manImage_eng->SetVisible(visible);
        childbabyImage_eng->SetVisible(visible);
        childbabyImage1_eng->SetVisible(visible);
    }
}

void TForm1::b_koreanClick(TObject*) {
    isKorean = true;
    clipMode = 1;
    start->SetVisible(false);
    b_korean->SetVisible(false);
    b_english->SetVisible(false);
    ShowPanel->SetVisible(true);
    back->SetEnabled(true);
    StartClip("/main.avi");
}

void TForm1::b_englishClick(TObject*) {
    isKorean = false;
    clipMode = 2;
    start->SetVisible(false);
    b_korean->SetVisible(false);
    b_english->SetVisible(false);
    ShowPanel->SetVisible(true);
    back->SetEnabled(true);
    StartClip("/main_eng.avi");
}

// The mode must be one that Timer1Timer knows, or the menu would come back only through Back. The
// back button needs no enabling here, since the language click has already done it.
void TForm1::CategoryClick(int mode, const char* koreanClip, const char* englishClip) {
    clipMode = mode;
    const bool korean = isKorean;
    ShowMenu(korean, false);
    ShowPanel->SetVisible(true);
    StartClip(korean ? koreanClip : englishClip);
}

void TForm1::manImageClick(TObject*) {
    CategoryClick(3, "/man.avi", "/man_eng.avi");
}

void TForm1::womanImageClick(TObject*) {
    CategoryClick(4, "/woman.avi", "/woman_eng.avi");
}

void TForm1::childbabyImageClick(TObject*) {
    CategoryClick(5, "/baby_child.avi", "/baby_child_eng.avi");
}

void TForm1::titleClick(TObject*) {
    CategoryClick(6, "/all.avi", "/all_eng.avi");
}

// The end of a clip is its end position exactly; a clip left by Back
// (clipMode 0) is no longer watched.
void TForm1::Timer1Timer(TObject*) {
    // Both variables stay unset only on the default path, which returns before they are read.
    std::uint32_t endPosition;
    bool korean;
    switch (clipMode) {
        case 1: endPosition = 494; korean = true; break;
        case 2: endPosition = 153; korean = false; break;
        // The three category clips share one end position per language. These numbers belong to
        // the clip files: replacing a clip with one of another length means changing its number
        // here.
        case 3:
        case 4:
        case 5: korean = isKorean; endPosition = korean ? 849 : 592; break;
        case 6: korean = isKorean; endPosition = korean ? 1485 : 1228; break;
        default: return;
    }
    if (MediaPlayer1->Position() != endPosition) return;
    // Later ticks now return at the switch even while the player still reports the end position,
    // and the next press of Back leads to the start screen.
    clipMode = 0;
    ShowMenu(korean, true);
    ShowPanel->SetVisible(false);
}

void TForm1::backClick(TObject*) {
    // Back goes up one level at a time. During "/man.avi" clipMode is 3, so the first press shows
    // the menu and the second the start screen; the opening clip also leads to the menu first.
    if (clipMode != 0) {
        clipMode = 0;
        ShowMenu(isKorean, true);
    } else {
        start->SetVisible(true);
        b_korean->SetVisible(true);
        b_english->SetVisible(true);
        back->SetEnabled(false);
        ShowMenu(isKorean, false);
    }
    ShowPanel->SetVisible(false);
}

// Keeps the designed arrangement centred in the background, whatever the
// window's size; the movie box and the player stay where they were designed.
void TForm1::FormResize(TObject*) {
    // The background is sized first because everything below is centred in it or placed relative
    // to control. With a background 1024 wide and control 1000 wide, control's left is 12 and
    // b_korean's is 12 + 326 = 338.
    MainImage->SetHeight(Form1->Height() - 36);
    MainImage->SetWidth(Form1->Width() - 9);
    control->SetLeft((MainImage->Width() - control->Width()) / 2);
    control->SetTop((MainImage->Height() - control->Height()) / 2);
    start->SetLeft((MainImage->Width() - start->Width()) / 2);
    start->SetTop((MainImage->Height() - start->Height()) / 2);
    b_korean->SetLeft(control->Left() + 326);
    b_korean->SetTop(control->Top() + 448);
    b_english->SetLeft(control->Left() + 493);
    b_english->SetTop(control->Top() + 448);
    ShowPanel->SetLeft((MainImage->Width() - ShowPanel->Width()) / 2);
    ShowPanel->SetTop((MainImage->Height() - ShowPanel->Height()) / 2);
    SelectImage->SetLeft((MainImage->Width() - SelectImage->Width()) / 2);
    SelectImage->SetTop((MainImage->Height() - SelectImage->Height()) / 2);
    // The English menu takes the Korean menu's place exactly.
    SelectImage_eng->SetLeft((MainImage->Width() - SelectImage->Width()) / 2);
    SelectImage_eng->SetTop((MainImage->Height() - SelectImage->Height()) / 2);
    title->SetLeft(control->Left() + 396);
    title->SetTop(control->Top() + 456);
    // The four category images form a grid with columns at 369 and 521 and rows at 507 and 535, so
    // moving one means moving its neighbours too. The English grid below has its own offsets.
    manImage->SetLeft(control->Left() + 369);
    manImage->SetTop(control->Top() + 507);
    womanImage->SetLeft(control->Left() + 521);
    womanImage->SetTop(control->Top() + 507);
    childbabyImage->SetLeft(control->Left() + 369);
    childbabyImage->SetTop(control->Top() + 535);
    childbabyImage1->SetLeft(control->Left() + 521);
    childbabyImage1->SetTop(control->Top() + 535);
    title_eng->SetLeft(control->Left() + 409);
    title_eng->SetTop(control->Top() + 461);
    manImage_eng->SetLeft(control->Left() + 457);
    manImage_eng->SetTop(control->Top() + 504);
    womanImage_eng->SetLeft(control->Left() + 563);
    womanImage_eng->SetTop(control->Top() + 504);
    childbabyImage_eng->SetLeft(control->Left() + 457);
    childbabyImage_eng->SetTop(control->Top() + 523);
    childbabyImage1_eng->SetLeft(control->Left() + 563);
    childbabyImage1_eng->SetTop(control->Top() + 523);
    back->SetLeft(control->Left() + 192);
    back->SetTop(control->Top() + 651);
    close->SetLeft(control->Left() + 402);
    close->SetTop(control->Top() + 651);
}

void TForm1::closeClick(TObject*) {
    Application->Terminate();
}
