// The process entry: the runtime comes up (Qt, the application object with
// its title and icon), the program's entry routine runs, and the runtime goes
// down, freeing the forms, before the process exits with the routine's
// result. The picture and component classes registered themselves before.
#include "vcl/Application.h"

int main(int argc, char** argv) {
    int result;
    {
        vcl::Runtime runtime(argc, argv);
        result = vcl::ProgramMain();
    }
    return result;
}
