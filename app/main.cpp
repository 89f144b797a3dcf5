#include "app/object_forms_list.h"
#include "passport/main/startup.h"

int main(int argc, char **argv)
{
    RegisterVelmarodObjectForms();
    return RunVelmarod(argc, argv);
}
