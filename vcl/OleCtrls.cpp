/*
 * Hosts an embedded control in three steps: the constructor creates the object, EnsureLoaded
 * brings it up once from its stored bytes or from defaults, and CreateHandle activates it inside
 * the parent's window. Setting a string property loads first as well, so a later load cannot
 * overwrite the new value.
 */
#include "vcl/OleCtrls.h"

#include <QWidget>

#include "flash/FlashControl.h"
#include "vcl/Forms.h"
#include "vcl/Reader.h"

namespace vcl {

namespace {
const RegisteredClass<TShockwaveFlash> shockwaveFlashClass("TShockwaveFlash");
bool gCreateFails = false;
bool gActivateFails = false;

// A control's description of a failure, as an exception message: no
// trailing blanks, control characters or periods.
std::string TrimDescription(std::string s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == '.')) s.pop_back();
    return s;
}
}  // namespace

void TOleControl::SetCreateFailsForTesting(bool fails) {
    gCreateFails = fails;
}

void TOleControl::SetActivateFailsForTesting(bool fails) {
    gActivateFails = fails;
}

TOleControl::TOleControl(TComponent* AOwner) : TWinControl(AOwner) {
    if (gCreateFails) throw EOleSysError("Class not registered");
    control_ = std::make_unique<flash::Control>();
}

TOleControl::~TOleControl() = default;

void TOleControl::EnsureLoaded() {
    if (loaded_) return;
    if (hasControlData_) {
        std::string error;
        if (!control_->Load(controlData_.data(), controlData_.size(), error)) {
            // "Bad data. " becomes "Bad data"; a description with nothing left gives the general
            // message instead.
            error = TrimDescription(error);
            if (error.empty()) throw EOleSysError("Unspecified error");
            throw EOleException(error);
        }
    } else {
        control_->LoadDefaults();
    }
    // Set only after success: a failed load throws before this line and is tried again at the next
    // use.
    loaded_ = true;
}

void TOleControl::SetWideStringProp(int dispid, const std::u16string& value) {
    EnsureLoaded();
    switch (dispid) {
        case kDispIdMovie: control_->SetMovie(value); break;
        default: throw EOleSysError("Unknown name");
    }
}

void TOleControl::CreateHandle() {
    // With no parent window there is nothing to activate in, so the call does nothing and can be
    // repeated later.
    if (HandleAllocated() || !Parent() || !Parent()->Window()) return;
    EnsureLoaded();
    QWidget* w = gActivateFails ? nullptr : control_->Activate(Parent()->Window());
    if (!w) throw EOleError("OLE control activation failed");
    AdoptWidget(w);
}

bool TOleControl::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "ControlData") {
        // Kept as it is: the control reads it when it is first put to use.
        controlData_ = TReader::Binary(v);
        // A separate flag, so that data stored with zero bytes still goes to Load and not to the
        // defaults.
        hasControlData_ = true;
        return true;
    }
    return TWinControl::ReadProperty(name, v, r);
}

std::u16string TShockwaveFlash::Movie() const {
    return OleObject().Movie();
}

}  // namespace vcl
