/* Renders a file through the interpreter's instance interface as the gs
 * command does ("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -rRES
 * -o /dev/null FILE"), so that a 32-bit build can be timed against the
 * same interpreter without a 32-bit gs command. */
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: gsapi_render RESOLUTION FILE\n");
        return 2;
    }
    char resolution[32];
    snprintf(resolution, sizeof resolution, "-r%s", argv[1]);
    char* arguments[] = {"gs",       "-q",          "-dSAFER",
                         "-dBATCH",  "-dNOPAUSE",   "-sDEVICE=ppmraw",
                         resolution, "-o/dev/null", argv[2]};
    void* instance = NULL;
    if (gsapi_new_instance(&instance, NULL) != 0) {
        return 1;
    }
    int code =
        gsapi_init_with_args(instance, (int)(sizeof arguments / sizeof arguments[0]), arguments);
    int code1 = gsapi_exit(instance);
    if (code == 0 || code == gs_error_Quit) {
        code = code1;
    }
    gsapi_delete_instance(instance);
    return code == 0 || code == gs_error_Quit ? 0 : 1;
}
