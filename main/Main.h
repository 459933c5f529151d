// The main window of the viewer: the language choice, the category menus,
// the clips and the layout that follows the window's size.
#pragma once

#include <string>

#include "vcl/Application.h"
#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/MPlayer.h"
#include "vcl/OleCtrls.h"

class TForm1 : public vcl::TForm {
public:
    vcl::TMediaPlayer* MediaPlayer1 = nullptr;
    vcl::TPanel* ShowPanel = nullptr;
    vcl::TTimer* Timer1 = nullptr;
    vcl::TImage* MainImage = nullptr;
    vcl::TImage* SelectImage = nullptr;
    vcl::TImage* womanImage = nullptr;
    vcl::TImage* manImage = nullptr;
    vcl::TImage* childbabyImage = nullptr;
    vcl::TImage* title = nullptr;
    vcl::TSaveDialog* Save = nullptr;
    vcl::TImage* childbabyImage1 = nullptr;
    vcl::TImage* control = nullptr;
    vcl::TImage* start = nullptr;
    vcl::TImage* b_korean = nullptr;
    vcl::TImage* b_english = nullptr;
    vcl::TSpeedButton* back = nullptr;
    vcl::TSpeedButton* close = nullptr;
    vcl::TImage* SelectImage_eng = nullptr;
    vcl::TImage* title_eng = nullptr;
    vcl::TImage* manImage_eng = nullptr;
    vcl::TImage* womanImage_eng = nullptr;
    vcl::TImage* childbabyImage_eng = nullptr;
    vcl::TImage* childbabyImage1_eng = nullptr;
    vcl::TShockwaveFlash* ShockwaveFlash1 = nullptr;

    // 0: no clip screen; 1 Korean main clip, 2 English main clip, 3 man,
    // 4 woman, 5 baby and child, 6 all.
    int clipMode = 0;
    std::string mediaDir;
    bool isKorean = true;

    explicit TForm1(vcl::TComponent* AOwner);
    ~TForm1() override;
    const char* ClassName() const override { return "TForm1"; }

    // Handlers, bound by name by the designed window.
    void Timer1Timer(vcl::TObject* Sender);
    void womanImageClick(vcl::TObject* Sender);
    void manImageClick(vcl::TObject* Sender);
    void childbabyImageClick(vcl::TObject* Sender);
    void backClick(vcl::TObject* Sender);
    void titleClick(vcl::TObject* Sender);
    void FormResize(vcl::TObject* Sender);
    void closeClick(vcl::TObject* Sender);
    void b_koreanClick(vcl::TObject* Sender);
    void b_englishClick(vcl::TObject* Sender);

protected:
    const vcl::TPublished& Published() const override;

private:
    void StartClip(const char* clipName);
    void ShowMenu(bool korean, bool visible);
    void CategoryClick(int mode, const char* koreanClip, const char* englishClip);
};

extern TForm1* Form1;
