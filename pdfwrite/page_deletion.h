// The page deletion's interface for callers that still include it here.
#pragma once

#include "pdfwrite/update/page_deletion.h"
