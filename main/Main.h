// The main window of the viewer: the language choice, the category menus,
// the clips and the layout that follows the window's size.
#pragma once

#include <string>

#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/MPlayer.h"
#include "vcl/OleCtrls.h"

using namespace vcl;

class TForm1 : public TForm {
public:
    TMediaPlayer* MediaPlayer1 = nullptr;
    TPanel* ShowPanel = nullptr;
    TTimer* Timer1 = nullptr;
    TImage* MainImage = nullptr;
    TImage* SelectImage = nullptr;
    TImage* womanImage = nullptr;
    TImage* manImage = nullptr;
    TImage* childbabyImage = nullptr;
    TImage* title = nullptr;
    TSaveDialog* Save = nullptr;
    TImage* childbabyImage1 = nullptr;
    TImage* control = nullptr;
    TImage* start = nullptr;
    TImage* b_korean = nullptr;
    TImage* b_english = nullptr;
    TSpeedButton* back = nullptr;
    TSpeedButton* close = nullptr;
    TImage* SelectImage_eng = nullptr;
    TImage* title_eng = nullptr;
    TImage* manImage_eng = nullptr;
    TImage* womanImage_eng = nullptr;
    TImage* childbabyImage_eng = nullptr;
    TImage* childbabyImage1_eng = nullptr;
    TShockwaveFlash* ShockwaveFlash1 = nullptr;

    // 0: no clip screen; 1 Korean main clip, 2 English main clip, 3 man,
    // 4 woman, 5 baby and child, 6 all.
    int clipMode = 0;
    std::string mediaDir;
    bool isKorean = true;

    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;
    const char* ClassName() const override { return "TForm1"; }

    // Handlers, bound by name by the designed window.
    void Timer1Timer(TObject* Sender);
    void womanImageClick(TObject* Sender);
    void manImageClick(TObject* Sender);
    void childbabyImageClick(TObject* Sender);
    void backClick(TObject* Sender);
    void titleClick(TObject* Sender);
    void FormResize(TObject* Sender);
    void closeClick(TObject* Sender);
    void b_koreanClick(TObject* Sender);
    void b_englishClick(TObject* Sender);

protected:
    const TPublished& Published() const override;

private:
    void StartClip(const char* clipName);
    void ShowMenu(bool korean, bool visible);
    void CategoryClick(int mode, const char* koreanClip, const char* englishClip);
};

extern TForm1* Form1;
