/*
 * Takes the stored file name, filter and title of a save dialog from a form; Left and Top are read
 * and dropped, and other names go on to TComponent.
 */
#include "vcl/Dialogs.h"

#include "vcl/Reader.h"

namespace vcl {

namespace {
const RegisteredClass<TSaveDialog> saveDialogClass("TSaveDialog");
}  // namespace

bool TSaveDialog::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "FileName") fileName_ = TReader::String(v);
    else if (name == "Filter") filter_ = TReader::String(v);
    else if (name == "Title") title_ = TReader::String(v);
    else if (name == "Left" || name == "Top") TReader::Int32(v);  // where the designer drew it
    else return TComponent::ReadProperty(name, v, r);
    return true;
}

}  // namespace vcl
