// fltDeletePage's work on an open kernel file (read and write, at offset 0).
#pragma once

#include "filter/abi/records.h"

#include <cstdint>

[[nodiscard]] int32_t deletePage(int32_t fileHandle, const DeleteRequest* request,
                                 int32_t pageNumber);
