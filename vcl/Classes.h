// The object model of the class library: objects, components with names and
// owners, the events they raise, and the registry that creates components by
// class name while a form is read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"

namespace vcl {

struct FormValue;
class TReader;

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

// The one event shape of the program: the component that raised it, no result.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
};

// A component belongs to its owner, which frees it. A component freed on its
// own leaves its owner's list first.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const char* ClassName() const override { return "TComponent"; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // Sets one stored property while a form is read. Returns false when this
    // class has no property of that name; throws when the value is unfit.
    virtual bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader);
    // Called on every component once the whole form has been read.
    virtual void Loaded() {}
    bool Loading() const { return loading_; }
    void SetLoading(bool value) { loading_ = value; }

protected:
    // Frees the owned components, last created first.
    void DestroyComponents();

private:
    void Insert(TComponent* c) { components_.push_back(c); }
    void Remove(TComponent* c);

    std::string name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    bool loading_ = false;
};

// Creates components by class name; the new component belongs to its owner.
using ComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& className, ComponentFactory factory);
const ComponentFactory* FindClass(const std::string& className);

// Registers a component class when the program starts: each unit of the
// library registers the classes it defines, at namespace scope.
template <class T>
struct RegisteredClass {
    explicit RegisteredClass(const std::string& className) {
        RegisterClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
    }
};

}  // namespace vcl
