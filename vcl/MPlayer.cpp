/*
 * Drives one media device at a time: Open asks the media service for a device for the stored file
 * name, and playing and position queries go to that device until Close destroys it. All players
 * share one service pointer, with the default service standing in while it is null.
 */
#include "vcl/MPlayer.h"

#include <QWidget>

#include "media/MediaService.h"
#include "vcl/Reader.h"

namespace vcl {

namespace {
const RegisteredClass<TMediaPlayer> mediaPlayerClass("TMediaPlayer");
media::Service* gService = nullptr;
}

void TMediaPlayer::SetMediaService(media::Service* service) {
    gService = service;
}

media::Service& TMediaPlayer::MediaService() {
    return gService ? *gService : media::DefaultService();
}

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 253, 30);
}

TMediaPlayer::~TMediaPlayer() {
    Close();
}

void TMediaPlayer::Close() {
    // Destroying the device closes it and waits until it has stopped.
    device_.reset();
}

void TMediaPlayer::Open() {
    // The old device goes first, so a failed open leaves the player with no device rather than the
    // previous one.
    Close();
    std::unique_ptr<media::Device> device;
    const std::uint32_t code = MediaService().Open(fileName_, device);
    error_ = code;
    if (code != media::kOk || !device) {
        std::string text;
        // Success without a device counts as a failure too, but its code has no error text to look
        // up.
        if (code == media::kOk || !MediaService().ErrorText(code, text)) text = "Unknown error code";
        throw EMCIDeviceError(text);
    }
    device_ = std::move(device);
    // The picture goes to the display's window; a refusal is not reported.
    if (device_->HasVideo() && display_) {
        display_->CreateHandle();
        device_->SetWindow(display_->Handle());
    }
}

void TMediaPlayer::Play() {
    if (!device_) throw EMCIDeviceError("No MCI device open");
    // A clip of length 300 standing at 300 starts over; at 299 it plays on from there.
    if (autoRewind_ && device_->Position() == device_->Length()) device_->SeekToStart();
    error_ = device_->Play();
}

std::uint32_t TMediaPlayer::Position() const {
    if (!device_) {
        // error_ is mutable so that this const query can record the failure.
        error_ = media::kDeviceNotOpen;
        return media::kNoPosition;
    }
    return device_->Position();
}

std::uint32_t TMediaPlayer::Length() const {
    return device_ ? device_->Length() : 0;
}

bool TMediaPlayer::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "Display") {
        // The display may be stored after the player, so the pointer is set only once the whole
        // tree is read. A component that is not a TWinControl leaves it null.
        r.Reference(v, [this](TComponent* c) { display_ = dynamic_cast<TWinControl*>(c); });
    } else if (name == "AutoRewind") autoRewind_ = TReader::Boolean(v);
    else if (name == "AutoOpen") autoOpen_ = TReader::Boolean(v);
    else if (name == "Shareable") shareable_ = TReader::Boolean(v);
    else if (name == "FileName") fileName_ = TReader::String(v);
    else if (name == "DeviceType") {
        if (TReader::Ident(v) != "dtAutoSelect") throw EReadError("Invalid property value");
    } else return TWinControl::ReadProperty(name, v, r);
    return true;
}

}  // namespace vcl
