/*
 * Builds a form from a parsed tree: the root's properties first, then each child in turn, then the
 * references between them. Components read their own properties and call back into the converters
 * here, which throw on a value of the wrong type. A reference may name a component that comes
 * later in the tree, so it waits in fixups_ until all of them exist.
 */
#include "vcl/Reader.h"

#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace vcl {

namespace {
[[noreturn]] void InvalidValue() {
    throw EReadError("Invalid property value");
}
}  // namespace

long long TReader::Integer(const FormValue& v) {
    if (!v.IsInteger()) InvalidValue();
    return v.integer;
}

int TReader::Int32(const FormValue& v) {
    const long long i = Integer(v);
    // 2147483648 fits the stored integer but not an int, so it is refused rather than wrapped.
    if (i < INT32_MIN || i > INT32_MAX) InvalidValue();
    return static_cast<int>(i);
}

bool TReader::Boolean(const FormValue& v) {
    if (!v.IsBoolean()) InvalidValue();
    return v.type == ValueType::True;
}

std::string TReader::String(const FormValue& v) {
    // Wide text is accepted too and comes back as UTF-8.
    if (v.type == ValueType::WString) return FromWide(v.wide);
    if (!v.IsString()) InvalidValue();
    return v.text;
}

std::string TReader::Ident(const FormValue& v) {
    if (v.type != ValueType::Ident) InvalidValue();
    return v.text;
}

const std::vector<std::uint8_t>& TReader::Binary(const FormValue& v) {
    if (v.type != ValueType::Binary) InvalidValue();
    return v.bytes;
}

TNotifyEvent TReader::Method(const FormValue& v) {
    // Nil gives an empty handler. Any other value must name a method published by the root form,
    // whichever component holds the event.
    if (v.type == ValueType::Nil) return {};
    const std::string name = Ident(v);
    const TPublished::MethodBinder* binder = root_.Published().FindMethod(name);
    if (!binder) throw EReadError(Format("Method %s not found", name.c_str()));
    return (*binder)(root_);
}

void TReader::Reference(const FormValue& v, std::function<void(TComponent*)> assign) {
    if (v.type == ValueType::Nil) {
        assign(nullptr);
        return;
    }
    // The owner and property are not known here; ReadProperties fills them in for the error
    // message once ReadProperty has returned.
    fixups_.push_back({nullptr, {}, Ident(v), std::move(assign)});
}

void TReader::ReadProperties(TComponent& c, const std::vector<FormProperty>& props) {
    for (const FormProperty& p : props) {
        // Marks the end of the list, so that the entries this property adds can be told from
        // earlier ones.
        const std::size_t fixupsBefore = fixups_.size();
        try {
            if (!c.ReadProperty(p.name, p.value, *this))
                throw EReadError(Format("Property %s does not exist", p.name.c_str()));
        } catch (const Exception& e) {
            // Adds the place to the message, as in "Error reading Player.AutoOpen: Invalid
            // property value". The result is an EReadError whatever class of Exception came in.
            throw EReadError(Format("Error reading %s%s%s: %s", c.Name().c_str(), ".", p.name.c_str(),
                                    e.Message().c_str()));
        }
        for (std::size_t i = fixupsBefore; i < fixups_.size(); ++i) {
            fixups_[i].owner = &c;
            fixups_[i].property = p.name;
        }
    }
}

void TReader::ReadRootComponent(const FormObject& tree) {
    root_.SetName(tree.name);
    ReadProperties(root_, tree.properties);
    for (const FormObject& child : tree.children) {
        if (!child.children.empty())
            throw EReadError(Format("Error reading %s: a component cannot hold components", child.name.c_str()));
        const ComponentFactory* factory = FindClass(child.className);
        if (!factory) throw EReadError(Format("Class %s not found", child.className.c_str()));
        // References find components by name, so a child needs a name that no other component of
        // the form has.
        if (child.name.empty() || root_.FindComponent(child.name))
            throw EReadError(Format("Invalid component name '%s'", child.name.c_str()));
        TComponent* c = (*factory)(&root_);
        c->SetLoading(true);
        c->SetName(child.name);
        // A child without a published field is accepted; a field that refuses the component stops
        // the reading.
        if (const TPublished::FieldSetter* field = root_.Published().FindField(child.name)) {
            if (!(*field)(root_, c))
                throw EReadError(Format("Field %s is not of class %s", child.name.c_str(), child.className.c_str()));
        }
        // The parent is set before the properties are read, so ReadProperty can already rely on
        // it.
        if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(&root_);
        ReadProperties(*c, child.properties);
    }
    for (Fixup& f : fixups_) {
        // A reference may also name the form itself, so the root is tried before its components.
        TComponent* target = f.target == root_.Name() ? &root_ : root_.FindComponent(f.target);
        if (!target)
            throw EReadError(Format("Error reading %s%s%s: Component %s not found",
                                    f.owner ? f.owner->Name().c_str() : "", ".", f.property.c_str(),
                                    f.target.c_str()));
        f.assign(target);
    }
    fixups_.clear();
}

}  // namespace vcl
