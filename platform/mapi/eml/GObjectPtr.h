// Ownership of GMime (GObject) instances.
#pragma once
#include <glib-object.h>

#include <memory>

namespace mapi::eml {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace mapi::eml
