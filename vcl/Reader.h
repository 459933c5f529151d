// Building a form from its stored binary form: components created by class
// name, fields set and handlers bound by name, properties set in stored order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/FormStream.h"

namespace vcl {

class TForm;

class TReader {
public:
    explicit TReader(TForm& root) : root_(root) {}

    // Reads the whole tree into the root form and its new components.
    void ReadRootComponent(const FormObject& tree);

    // Value conversions for ReadProperty; a value of the wrong type raises
    // EReadError ("Invalid property value").
    static long long Integer(const FormValue& v);
    static int Int32(const FormValue& v);
    static bool Boolean(const FormValue& v);
    static std::string String(const FormValue& v);
    static std::string Ident(const FormValue& v);
    static const std::vector<std::uint8_t>& Binary(const FormValue& v);

    // Binds the root's published method named by an identifier value.
    TNotifyEvent Method(const FormValue& v);
    // A reference to another component, resolved once the tree is read.
    void Reference(const FormValue& v, std::function<void(TComponent*)> assign);

    TForm& Root() { return root_; }

private:
    void ReadProperties(TComponent& c, const std::vector<FormProperty>& props);

    struct Fixup {
        TComponent* owner;
        std::string property;
        std::string target;
        std::function<void(TComponent*)> assign;
    };
    TForm& root_;
    std::vector<Fixup> fixups_;
};

}  // namespace vcl
