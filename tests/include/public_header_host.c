/* SPDX-License-Identifier: AGPL-3.0-or-later */
/* A C99 host that includes the umbrella header alone and calls every entry
 * point and extension of the filter library: null requests are refused
 * with -13, the load limits are taken, the texts come back, and the run-time version is the one the
 * headers carry. */
#include <pdffilter/pdffilter.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int condition, const char* what) {
    if (!condition) {
        printf("failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    char message[16];
    expect(fltInfo(NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltInfo(NULL)");
    expect(fltLoad(NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltLoad(NULL)");
    expect(fltSave(NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltSave(NULL)");
    expect(fltDeletePage(NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltDeletePage(NULL)");
    expect(fltLoadRange(NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltLoadRange(NULL)");
    expect(fltSaveCoded(NULL, NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltSaveCoded(NULL)");
    expect(fltSavePages(NULL, NULL) == PDFFILTER_RESULT_INVALID_REQUEST, "fltSavePages(NULL)");
    expect(fltLastMessage(message, (int32_t)sizeof message) == 0, "fltLastMessage before a load");
    {
        LoadLimits limits = {sizeof(LoadLimits), 2000, 262144};
        uint32_t token = fltLoadCancelToken();
        expect(fltSetLoadLimits(&limits) == PDFFILTER_RESULT_OK, "fltSetLoadLimits");
        limits.size = 4;
        expect(fltSetLoadLimits(&limits) == PDFFILTER_RESULT_INVALID_REQUEST,
               "fltSetLoadLimits with a wrong size");
        expect(fltSetLoadLimits(NULL) == PDFFILTER_RESULT_OK, "fltSetLoadLimits(NULL)");
        expect(token != 0 && token == fltLoadCancelToken(), "fltLoadCancelToken");
        expect(fltCancelLoad(token) == 0, "fltCancelLoad without a load");
        expect(fltCancelLoad(token + 1000) == PDFFILTER_RESULT_INVALID_REQUEST,
               "fltCancelLoad of no thread");
    }
    expect(fltSetUpdateWait(kUpdateWaitDefaultMilliseconds) == PDFFILTER_RESULT_OK,
           "fltSetUpdateWait");
    expect(strcmp(pdffilterResultText(PDFFILTER_RESULT_PASSWORD_REQUIRED),
                  "the file is encrypted and needs a password") == 0,
           "pdffilterResultText(-721)");
    expect(strcmp(pdffilterResultText(1), "success") == 0, "pdffilterResultText(1)");
    expect(strcmp(pdffilterVersion(), PDFFILTER_VERSION_STRING) == 0, "pdffilterVersion()");
    return failures == 0 ? 0 : 1;
}
