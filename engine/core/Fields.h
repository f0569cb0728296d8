#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class AnimationCurve;
class Asset;
class FieldVisitor;
class SceneObject;

// Authored bounds of a number; values outside are content errors.
struct FieldRange {
    bool bounded = false;
    double min = 0, max = 0;
};
inline FieldRange Range(double min, double max) { return {true, min, max}; }

// A reference field (Ref<T>) seen without its T.
class RefField {
public:
    virtual ~RefField() = default;
    // The field's storage, and a typed copy from another field of the same type (Instantiate).
    virtual void* Address() = 0;
    virtual void CopyFrom(const void* source) = 0;
    virtual Object* Get() const = 0;
    virtual void Set(Object* object) = 0;
    // True when the object (a scene object or a component) can be stored here.
    virtual bool Accepts(Object* object) const = 0;
    virtual bool WantsSceneObject() const = 0;
    virtual const std::string& TargetTypeName() const = 0;
};

// An asset field (AssetRef<T>) seen without its T.
class AssetField {
public:
    virtual ~AssetField() = default;
    // The field's storage, and a typed copy from another field of the same type (Instantiate).
    virtual void* Address() = 0;
    virtual void CopyFrom(const void* source) = 0;
    virtual const std::string& Name() const = 0;
    virtual std::type_index Kind() const = 0;
    virtual void Set(const std::string& name, std::shared_ptr<Asset> asset) = 0;
};

// An enumeration field, authored as its name or its number.
class EnumField {
public:
    virtual ~EnumField() = default;
    virtual void* Address() = 0;
    virtual void CopyFrom(const void* source) = 0;
    virtual int Get() const = 0;
    virtual void Set(int value) = 0;
    virtual const std::vector<std::string>& Names() const = 0;
};

// A nested plain record (a struct with VisitFields).
class RecordField {
public:
    virtual ~RecordField() = default;
    // The field's storage, and a typed copy from another field of the same type (Instantiate).
    virtual void* Address() = 0;
    virtual void CopyFrom(const void* source) = 0;
    virtual void Visit(FieldVisitor& visitor) = 0;
};

// A std::vector of any field type.
class ListField {
public:
    virtual ~ListField() = default;
    // The field's storage, and a typed copy from another field of the same type (Instantiate).
    virtual void* Address() = 0;
    virtual void CopyFrom(const void* source) = 0;
    virtual std::size_t Size() const = 0;
    virtual void Resize(std::size_t size) = 0;
    virtual void VisitElement(FieldVisitor& visitor, std::size_t index) = 0;
};

// A shared, named asset: sprite, clip, font, template, data asset.
class Asset {
public:
    virtual ~Asset() = default;
    const std::string& AssetName() const { return assetName; }
    void SetAssetName(std::string name) { assetName = std::move(name); }

private:
    std::string assetName;
};

// Holds a named asset by shared ownership; empty when unset or missing.
template <class T>
class AssetRef {
public:
    AssetRef() = default;
    AssetRef(std::shared_ptr<T> asset) : ptr(std::move(asset)) {
        if (ptr) assetName = ptr->AssetName();
    }
    T* Get() const { return ptr.get(); }
    T* operator->() const { return ptr.get(); }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const AssetRef& o) const { return ptr == o.ptr; }
    const std::string& Name() const { return assetName; }
    const std::shared_ptr<T>& Shared() const { return ptr; }
    void Set(const std::string& name, std::shared_ptr<T> asset) {
        assetName = name;
        ptr = std::move(asset);
    }

private:
    std::shared_ptr<T> ptr;
    std::string assetName;
};

// One list of authored fields per component or record drives loading from JSON, copying by
// Instantiate and the content checker. Write `v.Field("name", member)` for each field, in
// declaration order.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    // A null name means "the current value itself" (list elements).
    virtual void Visit(const char* name, bool& value) = 0;
    virtual void Visit(const char* name, int& value, FieldRange range) = 0;
    virtual void Visit(const char* name, std::int64_t& value, FieldRange range) = 0;
    virtual void Visit(const char* name, float& value, FieldRange range) = 0;
    virtual void Visit(const char* name, std::string& value) = 0;
    virtual void Visit(const char* name, Vec2& value) = 0;
    virtual void Visit(const char* name, Vec3& value) = 0;
    virtual void Visit(const char* name, Color& value) = 0;
    virtual void Visit(const char* name, AnimationCurve& value) = 0;
    virtual void VisitEnum(const char* name, EnumField& field) = 0;
    virtual void VisitRef(const char* name, RefField& field) = 0;
    virtual void VisitAsset(const char* name, AssetField& field) = 0;
    virtual void VisitRecord(const char* name, RecordField& field) = 0;
    virtual void VisitList(const char* name, ListField& field) = 0;

    void Field(const char* name, bool& v) { Visit(name, v); }
    void Field(const char* name, int& v, FieldRange r = {}) { Visit(name, v, r); }
    void Field(const char* name, std::int64_t& v, FieldRange r = {}) { Visit(name, v, r); }
    void Field(const char* name, float& v, FieldRange r = {}) { Visit(name, v, r); }
    void Field(const char* name, std::string& v) { Visit(name, v); }
    void Field(const char* name, Vec2& v) { Visit(name, v); }
    void Field(const char* name, Vec3& v) { Visit(name, v); }
    void Field(const char* name, Color& v) { Visit(name, v); }
    void Field(const char* name, AnimationCurve& v) { Visit(name, v); }
    template <class T>
    void Field(const char* name, Ref<T>& ref);
    template <class T>
    void Field(const char* name, AssetRef<T>& asset);
    template <class T>
    void Field(const char* name, std::vector<T>& list);
    // A nested record: any type with `void VisitFields(FieldVisitor&)`.
    template <class T>
        requires requires(T& t, FieldVisitor& v) { t.VisitFields(v); }
    void Field(const char* name, T& record);
    // An enumeration, authored as its name or its number.
    template <class E>
        requires std::is_enum_v<E>
    void Field(const char* name, E& value, std::initializer_list<const char*> names);
    // Enumerations inside lists: name table from EnumNames<E>.
    template <class E>
        requires std::is_enum_v<E>
    void Field(const char* name, E& value);
};

// Specialise with `static std::vector<std::string> Get()` to let an enum appear without names.
template <class E>
struct EnumNames;

namespace detail {

template <class T>
class RefFieldImpl final : public RefField {
public:
    void* Address() override { return &ref; }
    void CopyFrom(const void* source) override { ref = *static_cast<const Ref<T>*>(source); }
    explicit RefFieldImpl(Ref<T>& r) : ref(r) {}
    Object* Get() const override { return ref.GetObject(); }
    void Set(Object* object) override { ref.SetObject(Accepts(object) ? object : nullptr); }
    bool Accepts(Object* object) const override { return dynamic_cast<T*>(object) != nullptr; }
    bool WantsSceneObject() const override { return std::is_same_v<T, SceneObject>; }
    const std::string& TargetTypeName() const override { return TypeNameOf<T>(); }

private:
    Ref<T>& ref;
};

template <class T>
class AssetFieldImpl final : public AssetField {
public:
    void* Address() override { return &asset; }
    void CopyFrom(const void* source) override { asset = *static_cast<const AssetRef<T>*>(source); }
    explicit AssetFieldImpl(AssetRef<T>& a) : asset(a) {}
    const std::string& Name() const override { return asset.Name(); }
    std::type_index Kind() const override { return typeid(T); }
    void Set(const std::string& name, std::shared_ptr<Asset> value) override {
        asset.Set(name, std::dynamic_pointer_cast<T>(value));
    }

private:
    AssetRef<T>& asset;
};

template <class E>
class EnumFieldImpl final : public EnumField {
public:
    EnumFieldImpl(E& v, const std::vector<std::string>& n) : value(v), names(n) {}
    void* Address() override { return &value; }
    void CopyFrom(const void* source) override { value = *static_cast<const E*>(source); }
    int Get() const override { return static_cast<int>(value); }
    void Set(int v) override { value = static_cast<E>(v); }
    const std::vector<std::string>& Names() const override { return names; }

private:
    E& value;
    const std::vector<std::string>& names;
};

template <class T>
class RecordFieldImpl final : public RecordField {
public:
    void* Address() override { return &record; }
    void CopyFrom(const void* source) override { record = *static_cast<const T*>(source); }
    explicit RecordFieldImpl(T& r) : record(r) {}
    void Visit(FieldVisitor& visitor) override { record.VisitFields(visitor); }

private:
    T& record;
};

template <class T>
class ListFieldImpl final : public ListField {
public:
    void* Address() override { return &list; }
    void CopyFrom(const void* source) override { list = *static_cast<const std::vector<T>*>(source); }
    explicit ListFieldImpl(std::vector<T>& l) : list(l) {}
    std::size_t Size() const override { return list.size(); }
    void Resize(std::size_t size) override { list.resize(size); }
    void VisitElement(FieldVisitor& visitor, std::size_t index) override {
        if constexpr (std::is_same_v<T, bool>) {
            bool value = list[index];
            visitor.Field(nullptr, value);
            list[index] = value;
        } else {
            visitor.Field(nullptr, list[index]);
        }
    }

private:
    std::vector<T>& list;
};

}  // namespace detail

template <class T>
void FieldVisitor::Field(const char* name, Ref<T>& ref) {
    detail::RefFieldImpl<T> field(ref);
    VisitRef(name, field);
}

template <class T>
void FieldVisitor::Field(const char* name, AssetRef<T>& asset) {
    detail::AssetFieldImpl<T> field(asset);
    VisitAsset(name, field);
}

template <class T>
void FieldVisitor::Field(const char* name, std::vector<T>& list) {
    detail::ListFieldImpl<T> field(list);
    VisitList(name, field);
}

template <class T>
    requires requires(T& t, FieldVisitor& v) { t.VisitFields(v); }
void FieldVisitor::Field(const char* name, T& record) {
    detail::RecordFieldImpl<T> field(record);
    VisitRecord(name, field);
}

template <class E>
    requires std::is_enum_v<E>
void FieldVisitor::Field(const char* name, E& value, std::initializer_list<const char*> names) {
    static const std::vector<std::string> table(names.begin(), names.end());
    detail::EnumFieldImpl<E> field(value, table);
    VisitEnum(name, field);
}

template <class E>
    requires std::is_enum_v<E>
void FieldVisitor::Field(const char* name, E& value) {
    static const std::vector<std::string> table = EnumNames<E>::Get();
    detail::EnumFieldImpl<E> field(value, table);
    VisitEnum(name, field);
}

}  // namespace engine
