// The process entry: the runtime comes up (application object, picture
// classes), the program's entry routine runs, and the runtime goes down,
// freeing the forms, before the process exits with the routine's result.
#include "vcl/Application.h"

int main(int argc, char** argv) {
    int result;
    {
        vcl::Runtime runtime(argc, argv);
        result = vcl::ProgramMain();
    }
    return result;
}
