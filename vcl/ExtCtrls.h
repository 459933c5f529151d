// Picture controls, panels and timers.
#pragma once

#include <memory>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

class QTimer;

namespace vcl {

// Holds the graphic of a picture control.
class TPicture {
public:
    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> g) { graphic_ = std::move(g); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

private:
    std::unique_ptr<TGraphic> graphic_;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    const char* ClassName() const override { return "TImage"; }
    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    // Takes a decoded graphic, passes the control's Transparent on to it and,
    // with AutoSize, takes its size.
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    bool AutoSize() const { return autoSize_; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Paint(QPainter& painter) override;
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

private:
    void ReadPictureData(const std::vector<std::uint8_t>& data);

    TPicture picture_;
    bool autoSize_ = false;
    bool transparent_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    const char* ClassName() const override { return "TPanel"; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    int BevelWidth() const { return bevelWidth_; }
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

protected:
    std::unique_ptr<QWidget> CreateWidget(QWidget* parent) override;

private:
    TBevelCut bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
};

// A timer on the UI thread, armed while it is enabled, has an interval and
// has a handler.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }
    int Interval() const { return interval_; }
    void SetInterval(int value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    void SetOnTimer(TNotifyEvent handler);
    bool Armed() const;
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

private:
    void UpdateTimer();
    std::unique_ptr<QTimer> timer_;
    TNotifyEvent onTimer_;
    int interval_ = 1000;
    bool enabled_ = true;
};

}  // namespace vcl
