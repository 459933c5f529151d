// Speed buttons: window-less push buttons that never take the focus.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    const char* ClassName() const override { return "TSpeedButton"; }
    bool Down() const { return down_; }
    void SetEnabled(bool value) override;
    // The caption's font follows the scale, as the place and size do.
    void ChangeScale(int M, int D) override;
    void Paint(QPainter& painter) override;
    void MouseDown(TMouseButton button, bool doubleClick, int x, int y) override;
    void MouseMove(int x, int y) override;
    void MouseUp(TMouseButton button, int x, int y) override;
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

private:
    bool down_ = false;      // the face is drawn pressed
    bool dragging_ = false;  // the left button went down on the button
    bool flat_ = false;
    int groupIndex_ = 0;
};

}  // namespace vcl
