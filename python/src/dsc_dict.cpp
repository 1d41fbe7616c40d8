// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/dsc_dict.h"

#include "host/dsc_members.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace py = pybind11;

namespace pybinding {

namespace {

// A float as its shortest decimal form (0.1, not 0.10000000149011612).
py::float_ real(float value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(value));
    return py::float_(std::strtod(digits, nullptr));
}

py::object text(const char* value) {
    if (value == nullptr) {
        return py::none();
    }
    // The comments are bytes of the document; what is not UTF-8 shows as
    // the replacement character.
    PyObject* decoded =
        PyUnicode_DecodeUTF8(value, static_cast<Py_ssize_t>(std::strlen(value)), "replace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(decoded);
}

// A member's value in Python; a nested structure is a dict of its own
// members (None when absent).
template <class Value> py::object value(const Value& v) {
    if constexpr (std::is_same_v<Value, float>) {
        return real(v);
    } else if constexpr (std::is_same_v<Value, const char*>) {
        return text(v);
    } else if constexpr (std::is_same_v<Value, host::DscPages>) {
        py::list pages;
        for (const DscPage& page : v) {
            pages.append(value(&page));
        }
        return pages;
    } else if constexpr (std::is_same_v<Value, host::DscMediaList>) {
        py::list media;
        for (const DscMedia* medium : v) {
            media.append(value(medium));
        }
        return media;
    } else if constexpr (std::is_pointer_v<Value>) {
        if (v == nullptr) {
            return py::none();
        }
        py::dict out;
        host::forEachDscMember(
            *v, [&out](const char* key, const auto& member) { out[key] = value(member); });
        return out;
    } else {
        return py::cast(v);
    }
}

} // namespace

py::dict dscDict(const DscDocument& d) {
    py::dict out;
    host::forEachDscMember(
        d, [&out](const char* key, const auto& member) { out[key] = value(member); });
    return out;
}

} // namespace pybinding
