// fltDeletePage's work on an open kernel file (read and write, at offset 0).
#pragma once

#include "filter/abi/records.h"
#include "filter/abi/result.h"

#include <cstdint>

[[nodiscard]] Result deletePage(int32_t fileHandle, const DeleteRequest* request,
                                int32_t pageNumber);
