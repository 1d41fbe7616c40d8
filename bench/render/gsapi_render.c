/* SPDX-License-Identifier: AGPL-3.0-or-later */
/* Renders a file through the interpreter's instance interface as the gs
 * command does ("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -rRES
 * [ARG...] -o /dev/null FILE"), so that a 32-bit build can be timed against
 * the same interpreter without a 32-bit gs command. Further arguments (say
 * -dUseCIEColor, which the filter's slot asks for by default) go to the
 * interpreter in front of the output, so that both sides can do the same
 * work. */
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: gsapi_render RESOLUTION FILE [INTERPRETER-ARGUMENT...]\n");
        return 2;
    }
    char resolution[32];
    snprintf(resolution, sizeof resolution, "-r%s", argv[1]);
    char* fixed[] = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", resolution};
    const int fixedCount = (int)(sizeof fixed / sizeof fixed[0]);
    const int extraCount = argc - 3;
    const int count = fixedCount + extraCount + 2;
    char** arguments = malloc(sizeof(char*) * (size_t)count);
    if (arguments == NULL) {
        return 1;
    }
    for (int i = 0; i < fixedCount; ++i) {
        arguments[i] = fixed[i];
    }
    for (int i = 0; i < extraCount; ++i) {
        arguments[fixedCount + i] = argv[3 + i];
    }
    arguments[count - 2] = "-o/dev/null";
    arguments[count - 1] = argv[2];
    void* instance = NULL;
    if (gsapi_new_instance(&instance, NULL) != 0) {
        free(arguments);
        return 1;
    }
    int code = gsapi_init_with_args(instance, count, arguments);
    int code1 = gsapi_exit(instance);
    if (code == 0 || code == gs_error_Quit) {
        code = code1;
    }
    gsapi_delete_instance(instance);
    free(arguments);
    return code == 0 || code == gs_error_Quit ? 0 : 1;
}
