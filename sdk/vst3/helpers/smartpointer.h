// IPtr and friends: interface pointers that hold one reference.
#pragma once

#include <utility>

#include "sdk/vst3/funknown.h"

namespace Steinberg {

/// Holds one reference. Construction from a raw pointer adds one unless told to adopt (addRef false).
template <class I>
class IPtr {
public:
    IPtr() noexcept = default;
    IPtr(I* p, bool addRef = true) noexcept : ptr(p) { // NOLINT: implicit like the SDK's
        if (ptr && addRef) ptr->addRef();
    }
    IPtr(const IPtr& o) noexcept : ptr(o.ptr) {
        if (ptr) ptr->addRef();
    }
    template <class T>
    IPtr(const IPtr<T>& o) noexcept : ptr(o.get()) {
        if (ptr) ptr->addRef();
    }
    IPtr(IPtr&& o) noexcept : ptr(o.take()) {}
    template <class T>
    IPtr(IPtr<T>&& o) noexcept : ptr(o.take()) {}
    ~IPtr() {
        if (ptr) ptr->release();
    }

    /// Same pointer: nothing happens. Otherwise the old one is released and the new one gains a reference.
    I* operator=(I* p) noexcept {
        if (p != ptr) {
            if (p) p->addRef();
            I* old = std::exchange(ptr, p);
            if (old) old->release();
        }
        return ptr;
    }
    IPtr& operator=(const IPtr& o) noexcept {
        *this = o.ptr;
        return *this;
    }
    template <class T>
    IPtr& operator=(const IPtr<T>& o) noexcept {
        *this = o.get();
        return *this;
    }
    IPtr& operator=(IPtr&& o) noexcept {
        if (this != &o) {
            I* old = std::exchange(ptr, o.take());
            if (old) old->release();
        }
        return *this;
    }

    /// Adopts p: the reference it carries now belongs to this pointer.
    void reset(I* p = nullptr) noexcept {
        I* old = std::exchange(ptr, p);
        if (old) old->release();
    }
    /// Gives up the pointer without releasing it.
    I* take() noexcept { return std::exchange(ptr, nullptr); }

    I* get() const noexcept { return ptr; }
    I* operator->() const noexcept { return ptr; }
    operator I*() const noexcept { return ptr; }

protected:
    I* ptr = nullptr;
};

/// An IPtr that adopts on construction and raw assignment.
template <class I>
class OPtr : public IPtr<I> {
public:
    OPtr() noexcept = default;
    OPtr(I* p) noexcept : IPtr<I>(p, false) {}
    OPtr(const IPtr<I>& o) noexcept : IPtr<I>(o) {}
    OPtr& operator=(I* p) noexcept {
        if (p != this->ptr) this->reset(p);
        return *this;
    }
};

template <class I>
IPtr<I> owned(I* p) noexcept {
    return IPtr<I>(p, false);
}
template <class I>
IPtr<I> shared(I* p) noexcept {
    return IPtr<I>(p, true);
}

/// Queries an object for I; holds the reference the query produced, or null.
template <class I>
class FUnknownPtr : public IPtr<I> {
public:
    FUnknownPtr() noexcept = default;
    explicit FUnknownPtr(FUnknown* unknown) noexcept { *this = unknown; }
    FUnknownPtr& operator=(FUnknown* unknown) noexcept {
        I* p = nullptr;
        if (unknown && unknown->queryInterface(I::iid, reinterpret_cast<void**>(&p)) != kResultOk) p = nullptr;
        this->reset(p);
        return *this;
    }
    I* getInterface() const noexcept { return this->ptr; }
};

namespace U {
/// Queries for I; the result adopts the queried reference.
template <class I>
IPtr<I> cast(FUnknown* unknown) noexcept {
    I* p = nullptr;
    if (unknown && unknown->queryInterface(I::iid, reinterpret_cast<void**>(&p)) == kResultOk) return owned(p);
    return {};
}
} // namespace U

} // namespace Steinberg
