// SPDX-License-Identifier: AGPL-3.0-or-later
// The parsed DSC comments of a document as a Python dict, with the keys
// and values of `pdffilter dsc` (camel-case names, None for what is
// absent, reals at float precision).
#pragma once

#include "dsc/dsc_parser.h"

#include <pybind11/pybind11.h>

namespace pybinding {

[[nodiscard]] pybind11::dict dscDict(const DscDocument& document);

} // namespace pybinding
