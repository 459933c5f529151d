// The save dialog of a designed window: its settings are kept; nothing here
// opens it.
#pragma once

#include "vcl/Classes.h"

namespace vcl {

class TSaveDialog : public TComponent {
public:
    using TComponent::TComponent;
    const char* ClassName() const override { return "TSaveDialog"; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Filter() const { return filter_; }
    const std::string& Title() const { return title_; }
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

private:
    std::string fileName_, filter_, title_;
};

}  // namespace vcl
