// The host of the movie control: the control's object is created while the
// form is read, brought up from its stored state at first use, and activated
// in place when the window is first shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace flash {
class Control;
}

namespace vcl {

// The dispatch id of the movie control's Movie property.
constexpr int kDispIdMovie = 102;

class TOleControl : public TWinControl {
public:
    explicit TOleControl(TComponent* AOwner);
    ~TOleControl() override;
    const char* ClassName() const override { return "TOleControl"; }

    const std::vector<std::uint8_t>& ControlData() const { return controlData_; }
    void CreateHandle() override;
    // The control's window is made when the form is first shown, not when
    // the control joins it.
    void SetParent(TForm* form) override { TControl::SetParent(form); }
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

    // Test hooks for the failures of a control that cannot be created or
    // activated, which the product's control never shows.
    static void SetCreateFailsForTesting(bool fails);
    static void SetActivateFailsForTesting(bool fails);

protected:
    // Puts a string property by dispatch id, bringing the control up first.
    void SetWideStringProp(int dispid, const std::u16string& value);
    flash::Control& OleObject() const { return *control_; }

private:
    void EnsureLoaded();
    std::unique_ptr<flash::Control> control_;
    std::vector<std::uint8_t> controlData_;
    bool hasControlData_ = false;
    bool loaded_ = false;
};

class TShockwaveFlash : public TOleControl {
public:
    explicit TShockwaveFlash(TComponent* AOwner) : TOleControl(AOwner) {}
    const char* ClassName() const override { return "TShockwaveFlash"; }
    void SetMovie(const std::u16string& value) { SetWideStringProp(kDispIdMovie, value); }
    std::u16string Movie() const;
};

}  // namespace vcl
