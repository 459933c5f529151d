/*
 * Keeps the ownership tree of components and the registry that maps class names to factories. A
 * constructor joins its owner's list; a destructor first frees what the component owns, then
 * leaves that list.
 */
#include "vcl/Classes.h"

#include <algorithm>
#include <map>

namespace vcl {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->Insert(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // With the owner cleared, the child's destructor does not reach back into this list. The
        // loop tests the list afresh because that destructor may free siblings, which remove
        // themselves.
        last->owner_ = nullptr;
        delete last;
    }
}

void TComponent::Remove(TComponent* c) {
    std::erase(components_, c);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_) {
        // std::equal reads as many characters from c->name_ as name has, so the sizes must match
        // first.
        if (c->name_.size() != name.size()) continue;
        if (std::equal(name.begin(), name.end(), c->name_.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return c;
    }
    return nullptr;
}

bool TComponent::ReadProperty(const std::string&, const FormValue&, TReader&) {
    return false;
}

namespace {
std::map<std::string, ComponentFactory>& Registry() {
    // Built on first use, because registering objects in other units may be constructed before the
    // statics of this one.
    static std::map<std::string, ComponentFactory> registry;
    return registry;
}
}  // namespace

void RegisterClass(const std::string& className, ComponentFactory factory) {
    Registry()[className] = std::move(factory);
}

const ComponentFactory* FindClass(const std::string& className) {
    auto& r = Registry();
    auto it = r.find(className);
    return it == r.end() ? nullptr : &it->second;
}

}  // namespace vcl
